#include "world/model/TileStore.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "world/model/WorldModelReport.h"

namespace {

constexpr uint32_t NO_RESOURCE = 15;
constexpr size_t RECORD_BYTES = 8;      // int16 x, int16 y, 4 bytes code
constexpr size_t BLOCK_RECORDS = 8192;  // records decoded per bulk read (64 KiB)
constexpr uint32_t INITIAL_RESERVE = 1u << 14;

// Whether every field of the code names a member (terrain 0-2, humidity 0-4, resources or 15).
bool codeInRange(uint32_t c) {
    const uint32_t t = c & 3u, h = (c >> 2) & 7u, g = (c >> 24) & 0xFu, l = (c >> 28) & 0xFu;
    return t <= 2 && h <= 4 && (g < GLOBAL_RESOURCE_COUNT || g == NO_RESOURCE) &&
           (l < LOCAL_RESOURCE_COUNT || l == NO_RESOURCE);
}

HexTile decodeUnchecked(uint32_t c, int32_t x, int32_t y) {
    HexTile tile;
    tile.p = Int2D{x, y};
    tile.t = static_cast<HexTile::Terrain>(c & 3u);
    tile.h = static_cast<HexTile::Humidity>((c >> 2) & 7u);
    tile.f = ((c >> 5) & 1u) != 0;
    tile.fR = static_cast<int32_t>(((c << 2) & 0x700u) | ((c >> 9) & 0xFFu)) - 1;
    tile.fT = static_cast<int32_t>((c >> 17) & 0x3Fu) - 1;
    tile.a = ((c >> 23) & 1u) != 0;
    const uint32_t g = (c >> 24) & 0xFu, l = (c >> 28) & 0xFu;
    if (g != NO_RESOURCE) tile.gR = static_cast<GlobalResource>(g);
    if (l != NO_RESOURCE) tile.lR = static_cast<LocalResource>(l);
    return tile;
}

void checkPosition(int32_t x, int32_t y) {
    if (x < 0 || y < 0) {
        throw TileStore::FormatError("tile position " + Int2D{x, y}.toText() + " outside the map");
    }
}

HexTile decodeChecked(uint32_t code, int32_t x, int32_t y) {
    checkPosition(x, y);
    if (!codeInRange(code))
        throw TileStore::FormatError("tile code " + std::to_string(code) + " out of range");
    return decodeUnchecked(code, x, y);
}

int32_t readCount(int32_t n, const char* what) {
    if (n < 0) throw TileStore::FormatError(std::string("negative ") + what + ": " + std::to_string(n));
    return n;
}

// Room for the next items of a list whose length came from the data: never more than a fixed step
// ahead of what has been read, so a damaged count cannot allocate more than the data can fill.
template <class V>
void reserveBounded(V& list, size_t announced) {
    constexpr size_t STEP = 1 << 12;
    if (list.size() == list.capacity())
        list.reserve(std::min(announced, list.size() + std::max(STEP, list.size())));
}

int32_t clampField(int32_t v, int32_t lo, int32_t hi, const char* what, const HexTile& tile) {
    if (v >= lo && v <= hi) return v;
    reportWorldModelAnomaly(std::string("TILE CODE: ") + what + " " + std::to_string(v) + " outside " +
                            std::to_string(lo) + ".." + std::to_string(hi) + " at " + tile.p.toString() +
                            ", clamped");
    return std::clamp(v, lo, hi);
}

uint32_t clampEnum(int32_t v, int32_t hi, const char* what, const HexTile& tile) {
    return static_cast<uint32_t>(clampField(v, 0, hi, what, tile));
}

}  // namespace

TileStore TileStore::getNew() {
    return TileStore{};
}

HexTile TileStore::decodeHextileFromBytes(int32_t code, int32_t x, int32_t y) {
    const auto c = static_cast<uint32_t>(code);
    if (!codeInRange(c)) throw FormatError("tile code " + std::to_string(c) + " out of range");
    return decodeUnchecked(c, x, y);
}

int32_t TileStore::encodeHextile(const HexTile& tile) {
    const uint32_t t = clampEnum(static_cast<int32_t>(tile.t), 2, "terrain", tile);
    const uint32_t h = clampEnum(static_cast<int32_t>(tile.h), 4, "humidity", tile);
    const uint32_t g = tile.gR ? clampEnum(static_cast<int32_t>(*tile.gR), GLOBAL_RESOURCE_COUNT - 1,
                                           "global resource", tile)
                               : NO_RESOURCE;
    const uint32_t l =
        tile.lR ? clampEnum(static_cast<int32_t>(*tile.lR), LOCAL_RESOURCE_COUNT - 1, "local resource", tile)
                : NO_RESOURCE;
    const auto fR1 = static_cast<uint32_t>(clampField(tile.fR, -1, MAX_FULL_VISION_ROUND, "fR", tile) + 1);
    const auto fT1 = static_cast<uint32_t>(clampField(tile.fT, -1, MAX_FULL_VISION_TICK, "fT", tile) + 1);
    const uint32_t code = (g << 24) | (l << 28) | t | (h << 2) | (uint32_t{tile.f} << 5) |
                          ((fR1 & 0xFFu) << 9) | (((fR1 >> 8) & 7u) << 6) | (fT1 << 17) |
                          (uint32_t{tile.a} << 23);
    return static_cast<int32_t>(code);
}

void TileStore::readFromBinary(BinaryReader& reader) {
    tiles.clear();
    cumulatedTillRound = -1;
    try {
        const int32_t round = reader.readInt32();
        const auto n = static_cast<size_t>(readCount(reader.readInt32(), "tile count"));
        TileMap read;
        read.reserve(std::min<size_t>(n, INITIAL_RESERVE));
        size_t reserved = std::min<size_t>(n, INITIAL_RESERVE);
        std::array<unsigned char, BLOCK_RECORDS * RECORD_BYTES> block;
        for (size_t done = 0; done < n;) {
            const size_t count = std::min(BLOCK_RECORDS, n - done);
            reader.readBytes(block.data(), count * RECORD_BYTES);
            if (done + count > reserved) {
                // Grow with the data actually read, never to the announced count at once.
                reserved = std::min(n, 4 * (done + count));
                read.reserve(reserved);
            }
            for (size_t k = 0; k < count; ++k) {
                const unsigned char* b = block.data() + k * RECORD_BYTES;
                const auto x = static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8);
                const auto y = static_cast<int16_t>(uint16_t(b[2]) | uint16_t(b[3]) << 8);
                const uint32_t code =
                    uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
                HexTile tile = decodeChecked(code, x, y);
                const Int2D at = tile.p;
                if (!read.insert(at, std::move(tile)))
                    throw FormatError("tile position " + at.toText() + " twice");
            }
            done += count;
        }
        tiles = std::move(read);
        cumulatedTillRound = round;
    } catch (...) {
        tiles.clear();
        cumulatedTillRound = -1;
        throw;
    }
}

void TileStore::writeToBinary(BinaryWriter& writer) const {
    // A position the file cannot hold (outside 0..32767) would wrap into another hex: such tiles are
    // reported and left out. Readers never make them; only hand-built stores can hold them.
    constexpr int32_t MAX_POS = std::numeric_limits<int16_t>::max();
    size_t writable = 0;
    for (const auto& [pos, tile] : tiles) {
        if (pos.x >= 0 && pos.y >= 0 && pos.x <= MAX_POS && pos.y <= MAX_POS) {
            ++writable;
        } else {
            reportWorldModelAnomaly("TILE STORE: position " + pos.toString() +
                                    " cannot be written, left out");
        }
    }
    if (writable > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("tile store too large");
    writer.writeInt32(cumulatedTillRound);
    writer.writeInt32(static_cast<int32_t>(writable));
    std::array<unsigned char, BLOCK_RECORDS * RECORD_BYTES> block;
    size_t filled = 0;
    for (const auto& [pos, tile] : tiles) {
        if (pos.x < 0 || pos.y < 0 || pos.x > MAX_POS || pos.y > MAX_POS) continue;
        unsigned char* b = block.data() + filled * RECORD_BYTES;
        const auto x = static_cast<uint16_t>(pos.x), y = static_cast<uint16_t>(pos.y);
        const auto code = static_cast<uint32_t>(encodeHextile(tile));
        b[0] = static_cast<unsigned char>(x);
        b[1] = static_cast<unsigned char>(x >> 8);
        b[2] = static_cast<unsigned char>(y);
        b[3] = static_cast<unsigned char>(y >> 8);
        b[4] = static_cast<unsigned char>(code);
        b[5] = static_cast<unsigned char>(code >> 8);
        b[6] = static_cast<unsigned char>(code >> 16);
        b[7] = static_cast<unsigned char>(code >> 24);
        if (++filled == BLOCK_RECORDS) {
            writer.writeBytes(block.data(), filled * RECORD_BYTES);
            filled = 0;
        }
    }
    if (filled > 0) writer.writeBytes(block.data(), filled * RECORD_BYTES);
}

int32_t TileStore::Partial::readBigEndianInt(BinaryReader& reader) {
    unsigned char b[4];
    reader.readBytes(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
                                uint32_t(b[3]));
}

int16_t TileStore::Partial::readBigEndianShort(BinaryReader& reader) {
    unsigned char b[2];
    reader.readBytes(b, 2);
    return static_cast<int16_t>(uint16_t(b[0]) << 8 | uint16_t(b[1]));
}

void TileStore::Partial::readFromBinary(BinaryReader& reader) {
    tilesPerRoundAndTick.clear();
    std::vector<std::pair<int32_t, TicksOfRound>> rounds;
    const auto roundCount = static_cast<size_t>(readCount(readBigEndianInt(reader), "round count"));
    for (size_t r = 0; r < roundCount; ++r) {
        reserveBounded(rounds, roundCount);
        const int32_t round = readBigEndianInt(reader);
        const auto tickCount = static_cast<size_t>(readCount(readBigEndianInt(reader), "tick count"));
        TicksOfRound ticks;
        for (size_t t = 0; t < tickCount; ++t) {
            reserveBounded(ticks, tickCount);
            const auto n = static_cast<size_t>(readCount(readBigEndianInt(reader), "tile count"));
            std::vector<HexTile> tiles;
            for (size_t k = 0; k < n; ++k) {
                reserveBounded(tiles, n);
                unsigned char b[RECORD_BYTES];
                reader.readBytes(b, RECORD_BYTES);
                const auto x = static_cast<int16_t>(uint16_t(b[0]) << 8 | uint16_t(b[1]));
                const auto y = static_cast<int16_t>(uint16_t(b[2]) << 8 | uint16_t(b[3]));
                const uint32_t code =
                    uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | uint32_t(b[7]);
                tiles.push_back(decodeChecked(code, x, y));
            }
            ticks.push_back(std::move(tiles));
        }
        rounds.emplace_back(round, std::move(ticks));
    }
    tilesPerRoundAndTick = std::move(rounds);
}

void TileStore::Partial::writeToBinary(BinaryWriter&) const {
    throw std::logic_error("TileStore.Partial: writeToBinary is not implemented");
}
