#include "world/model/TileStore.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "world/model/WorldModelReport.h"

namespace {

constexpr uint32_t NO_RESOURCE = 15;
constexpr size_t RECORD_BYTES = 8;                     // int16 x, int16 y, 4 bytes code
constexpr size_t BLOCK_RECORDS = 8192;                 // records per bulk read or write (64 KiB)
constexpr size_t MAX_UPFRONT_TILES = size_t{1} << 20;  // 12 MiB of entries

// Whether every field of the code names a member (terrain 0-2, humidity 0-4, resources or 15).
// Branch-free, as the file read tests every code.
inline bool codeInRange(uint32_t c) {
    const uint32_t t = c & 3u, h = (c >> 2) & 7u, g = (c >> 24) & 0xFu, l = (c >> 28) & 0xFu;
    return static_cast<bool>((t <= 2) & (h <= 4) & ((g < GLOBAL_RESOURCE_COUNT) | (g == NO_RESOURCE)) &
                             ((l < LOCAL_RESOURCE_COUNT) | (l == NO_RESOURCE)));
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

// Room for the next items of a list whose length came from the data: at most twice what has been read
// (or a small fixed step), so a damaged count cannot allocate much more than the data can fill.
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

constexpr int32_t MAX_FILE_POSITION = std::numeric_limits<int16_t>::max();

bool writable(Int2D p) {
    return p.x >= 0 && p.y >= 0 && p.x <= MAX_FILE_POSITION && p.y <= MAX_FILE_POSITION;
}

}  // namespace

// ---- the tile map

TileStore::TileMap::value_type TileStore::TileMap::const_iterator::operator*() const {
    return {at->p, decodeUnchecked(at->code, at->p.x, at->p.y)};
}

void TileStore::TileMap::swap(TileMap& other) noexcept {
    entries.swap(other.entries);
    std::swap(keysLo, other.keysLo);
    std::swap(keysHi, other.keysHi);
    std::swap(hashed, other.hashed);
    std::swap(gridOrigin, other.gridOrigin);
    std::swap(gridWidth, other.gridWidth);
    std::swap(gridHeight, other.gridHeight);
    grid.swap(other.grid);
    slots.swap(other.slots);
}

void TileStore::TileMap::clear() {
    TileMap empty;
    swap(empty);
}

size_t TileStore::TileMap::slotOf(Int2D key, size_t mask) {
    uint64_t h = (uint64_t(uint32_t(key.x)) << 32) | uint32_t(key.y);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return static_cast<size_t>(h & mask);
}

uint32_t TileStore::TileMap::findIndex(Int2D key) const {
    if (!hashed) {
        if (!inGrid(key)) return NONE;
        return grid[static_cast<size_t>((key.y - int64_t{gridOrigin.y}) * gridWidth +
                                        (key.x - int64_t{gridOrigin.x}))];
    }
    if (slots.empty()) return NONE;
    const size_t mask = slots.size() - 1;
    for (size_t s = slotOf(key, mask);; s = (s + 1) & mask) {
        const Slot& slot = slots[s];
        if (slot.index == NONE || slot.key == key) return slot.index;
    }
}

bool TileStore::TileMap::growTable(size_t tiles) {
    if (tiles > size_t{NONE} / 4) throw std::length_error("tile map too large");
    size_t capacity = std::max<size_t>(slots.size(), 16);
    while (capacity < 2 * tiles) capacity *= 2;
    if (capacity == slots.size()) return true;
    slots.assign(capacity, Slot{});
    const size_t mask = capacity - 1;
    for (uint32_t k = 0; k < entries.size(); ++k) {
        const Int2D key = entries[k].p;
        size_t s = slotOf(key, mask);
        for (; slots[s].index != NONE; s = (s + 1) & mask) {
            if (slots[s].key == key) return false;
        }
        slots[s] = Slot{key, k};
    }
    return true;
}

bool TileStore::TileMap::rebuildIndex(Int2D lo, Int2D hi, size_t tiles, int64_t margin,
                                      int64_t extentDivisor) {
    // Clamped to the coordinates a key can have.
    constexpr int64_t LO = std::numeric_limits<int32_t>::min(), HI = std::numeric_limits<int32_t>::max();
    const int64_t marginX = margin + (extentDivisor ? (int64_t{hi.x} - lo.x) / extentDivisor : 0);
    const int64_t marginY = margin + (extentDivisor ? (int64_t{hi.y} - lo.y) / extentDivisor : 0);
    const int64_t loX = std::max(LO, lo.x - marginX), loY = std::max(LO, lo.y - marginY);
    const int64_t hiX = std::min(HI, hi.x + marginX), hiY = std::min(HI, hi.y + marginY);
    const int64_t width = hiX - loX + 1, height = hiY - loY + 1;
    const int64_t limit =
        GRID_CELLS_PER_TILE * std::max<int64_t>(static_cast<int64_t>(tiles), GRID_MIN_CELLS);
    if (hashed || width > limit || height > limit || width * height > limit) {
        hashed = true;
        grid = {};
        gridWidth = gridHeight = 0;
        return growTable(tiles);
    }
    gridOrigin = Int2D{static_cast<int32_t>(loX), static_cast<int32_t>(loY)};
    gridWidth = width;
    gridHeight = height;
    grid.assign(static_cast<size_t>(width * height), NONE);
    for (uint32_t k = 0; k < entries.size(); ++k) {
        const Int2D key = entries[k].p;
        uint32_t& cell = grid[static_cast<size_t>((key.y - loY) * width + (key.x - loX))];
        if (cell != NONE) return false;
        cell = k;
    }
    return true;
}

bool TileStore::TileMap::indexAppended(Int2D lo, Int2D hi) {
    if (entries.empty()) return true;
    if (entries.size() >= size_t{NONE}) throw std::length_error("tile map too large");
    keysLo = lo;
    keysHi = hi;
    // The keys are known: only a small margin for later additions at the edges.
    return rebuildIndex(keysLo, keysHi, entries.size(), 8, 0);
}

uint32_t& TileStore::TileMap::cellFor(Int2D key) {
    if (!hashed && !inGrid(key)) {
        Int2D lo = key, hi = key;
        if (!entries.empty()) {
            lo = {std::min(key.x, keysLo.x), std::min(key.y, keysLo.y)};
            hi = {std::max(key.x, keysHi.x), std::max(key.y, keysHi.y)};
        }
        // A quarter of the extent more on every side, so that a store growing at its edges widens the
        // grid only now and then.
        (void)rebuildIndex(lo, hi, entries.size() + 1, 8, 4);
    }
    if (!hashed) {
        return grid[static_cast<size_t>((key.y - int64_t{gridOrigin.y}) * gridWidth +
                                        (key.x - int64_t{gridOrigin.x}))];
    }
    if (2 * (entries.size() + 1) > slots.size())
        (void)growTable(std::max<size_t>(entries.size() + 1, 2 * entries.size()));
    const size_t mask = slots.size() - 1;
    for (size_t s = slotOf(key, mask);; s = (s + 1) & mask) {
        Slot& slot = slots[s];
        if (slot.index == NONE) {
            slot.key = key;
            return slot.index;
        }
        if (slot.key == key) return slot.index;
    }
}

void TileStore::TileMap::append(uint32_t& cell, Int2D key, uint32_t code) {
    if (entries.empty()) {
        keysLo = keysHi = key;
    } else {
        keysLo = {std::min(keysLo.x, key.x), std::min(keysLo.y, key.y)};
        keysHi = {std::max(keysHi.x, key.x), std::max(keysHi.y, key.y)};
    }
    entries.push_back(Entry{key, code});
    cell = static_cast<uint32_t>(entries.size() - 1);
}

void TileStore::TileMap::reserve(size_t n) {
    entries.reserve(n);
    if (hashed) (void)growTable(n);
}

bool TileStore::TileMap::insert(Int2D key, const HexTile& tile) {
    if (entries.size() >= size_t{NONE} - 1) throw std::length_error("tile map too large");
    const auto code = static_cast<uint32_t>(encodeHextile(tile));
    uint32_t& cell = cellFor(key);
    if (cell != NONE) return false;
    append(cell, key, code);
    return true;
}

void TileStore::TileMap::insert_or_assign(Int2D key, const HexTile& tile) {
    const auto code = static_cast<uint32_t>(encodeHextile(tile));
    if (const uint32_t index = findIndex(key); index != NONE) {
        entries[index].code = code;
        return;
    }
    if (entries.size() >= size_t{NONE} - 1) throw std::length_error("tile map too large");
    append(cellFor(key), key, code);
}

HexTile TileStore::TileMap::at(Int2D key) const {
    const uint32_t index = findIndex(key);
    if (index == NONE) throw std::out_of_range("TileMap: no tile at " + key.toString());
    return decodeUnchecked(entries[index].code, key.x, key.y);
}

std::optional<HexTile> TileStore::TileMap::tryGet(Int2D key) const {
    const uint32_t index = findIndex(key);
    if (index == NONE) return std::nullopt;
    return decodeUnchecked(entries[index].code, key.x, key.y);
}

std::vector<Int2D> TileStore::TileMap::keys() const {
    std::vector<Int2D> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.p);
    return out;
}

std::vector<HexTile> TileStore::TileMap::values() const {
    std::vector<HexTile> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(decodeUnchecked(e.code, e.p.x, e.p.y));
    return out;
}

// ---- the store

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
    const int32_t round = reader.readInt32();
    const auto n = static_cast<size_t>(readCount(reader.readInt32(), "tile count"));
    TileMap read;
    // Room for the announced tiles up to a bound (address space only until written); beyond it the
    // room grows with the records actually read, so a damaged count ends in EndOfData without a
    // large allocation.
    read.entries.reserve(std::min(n, MAX_UPFRONT_TILES));
    std::array<unsigned char, BLOCK_RECORDS * RECORD_BYTES> block;
    Int2D lo{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    Int2D hi{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (size_t done = 0; done < n;) {
        const size_t count = std::min(BLOCK_RECORDS, n - done);
        reader.readBytes(block.data(), count * RECORD_BYTES);
        if (read.entries.capacity() < done + count) {
            read.entries.reserve(std::min(n, std::max(2 * read.entries.capacity(), done + count)));
        }
        for (size_t k = 0; k < count; ++k) {
            const unsigned char* b = block.data() + k * RECORD_BYTES;
            const Int2D p{static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8),
                          static_cast<int16_t>(uint16_t(b[2]) | uint16_t(b[3]) << 8)};
            const uint32_t code =
                uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
            if ((p.x < 0) | (p.y < 0)) checkPosition(p.x, p.y);
            if (!codeInRange(code)) throw FormatError("tile code " + std::to_string(code) + " out of range");
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            read.entries.push_back(TileMap::Entry{p, code});
        }
        done += count;
    }
    if (!read.indexAppended(lo, hi)) throw FormatError("a tile position twice");
    tiles = std::move(read);
    cumulatedTillRound = round;
}

void TileStore::writeToBinary(BinaryWriter& writer) const {
    // A position the file cannot hold would wrap into another hex. Readers never make such tiles;
    // only hand-built stores can hold them.
    size_t count = 0;
    for (const auto& e : tiles.entries) {
        if (writable(e.p)) {
            ++count;
        } else {
            reportWorldModelAnomaly("TILE STORE: position " + e.p.toString() +
                                    " cannot be written, left out");
        }
    }
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("tile store too large");
    writer.writeInt32(cumulatedTillRound);
    writer.writeInt32(static_cast<int32_t>(count));
    std::array<unsigned char, BLOCK_RECORDS * RECORD_BYTES> block;
    size_t filled = 0;
    for (const auto& e : tiles.entries) {
        if (!writable(e.p)) continue;
        unsigned char* b = block.data() + filled * RECORD_BYTES;
        const auto x = static_cast<uint16_t>(e.p.x), y = static_cast<uint16_t>(e.p.y);
        b[0] = static_cast<unsigned char>(x);
        b[1] = static_cast<unsigned char>(x >> 8);
        b[2] = static_cast<unsigned char>(y);
        b[3] = static_cast<unsigned char>(y >> 8);
        b[4] = static_cast<unsigned char>(e.code);
        b[5] = static_cast<unsigned char>(e.code >> 8);
        b[6] = static_cast<unsigned char>(e.code >> 16);
        b[7] = static_cast<unsigned char>(e.code >> 24);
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
