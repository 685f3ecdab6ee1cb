#include "world/model/TileStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "world/model/WorldModelReport.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t NO_RESOURCE = 15;
constexpr size_t RECORD_BYTES = 8;                     // int16 x, int16 y, 4 bytes code
constexpr size_t CHUNK_RECORDS = 1 << 13;              // records per bulk read (64 KiB)
constexpr size_t MAX_UPFRONT_TILES = size_t{1} << 20;  // 8 MiB of entries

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

}  // namespace

// ---- the tile map

TileStore::TileMap::value_type TileStore::TileMap::const_iterator::operator*() const {
    return {at->p(), decodeUnchecked(at->code, at->x, at->y)};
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
        const Int2D key = entries[k].p();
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
    const auto cells = static_cast<size_t>(width * height);
    grid.clear();
    grid.resize(cells);
    std::memset(grid.data(), 0xFF, cells * sizeof(uint32_t));  // every cell NONE
    // Without a branch per entry: a position seen twice is noticed at the end. The grid is then
    // wrong, but a failed index is never used (the read that asked for it throws).
    uint32_t* const cell = grid.data();
    const Entry* const e = entries.data();
    const auto count = static_cast<uint32_t>(entries.size());
    const int64_t origin = loY * width + loX;
    uint32_t twice = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t& c = cell[int64_t{e[k].y} * width + e[k].x - origin];
        twice |= ~c;
        c = k;
    }
    return twice == 0;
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

void TileStore::TileMap::checkKey(Int2D key) {
    if (key.x < 0 || key.y < 0 || key.x > MAX_POSITION || key.y > MAX_POSITION)
        throw std::out_of_range("TileMap: position " + key.toString() + " outside the map");
}

void TileStore::TileMap::append(uint32_t& cell, Int2D key, uint32_t code) {
    if (entries.empty()) {
        keysLo = keysHi = key;
    } else {
        keysLo = {std::min(keysLo.x, key.x), std::min(keysLo.y, key.y)};
        keysHi = {std::max(keysHi.x, key.x), std::max(keysHi.y, key.y)};
    }
    entries.push_back(Entry{static_cast<int16_t>(key.x), static_cast<int16_t>(key.y), code});
    cell = static_cast<uint32_t>(entries.size() - 1);
}

void TileStore::TileMap::reserve(size_t n) {
    entries.reserve(n);
    if (hashed) (void)growTable(n);
}

bool TileStore::TileMap::insert(Int2D key, const HexTile& tile) {
    checkKey(key);
    if (entries.size() >= size_t{NONE} - 1) throw std::length_error("tile map too large");
    const auto code = static_cast<uint32_t>(encodeHextile(tile));
    uint32_t& cell = cellFor(key);
    if (cell != NONE) return false;
    append(cell, key, code);
    return true;
}

void TileStore::TileMap::insert_or_assign(Int2D key, const HexTile& tile) {
    checkKey(key);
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
    for (const auto& e : entries) out.push_back(e.p());
    return out;
}

std::vector<HexTile> TileStore::TileMap::values() const {
    std::vector<HexTile> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(decodeUnchecked(e.code, e.x, e.y));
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

namespace {

using Entry = TileStore::TileMap::Entry;

constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;

// Turns records as the file holds them into entries in place (a no-op on a little-endian machine).
void entriesFromFileOrder(Entry* e, size_t count) {
    if constexpr (!LITTLE_ENDIAN_HOST) {
        for (size_t k = 0; k < count; ++k) {
            e[k].x = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(e[k].x)));
            e[k].y = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(e[k].y)));
            e[k].code = __builtin_bswap32(e[k].code);
        }
    }
}

// Widens [lo, hi] to the entries' positions; false when one is negative or has a code out of range
// (checkEntries finds it again for its message). Runs once over every tile of every world load, so
// four entries at a time where the machine has vectors.
bool scanEntries(const Entry* e, size_t count, Int2D& lo, Int2D& hi) {
    size_t k = 0;
    uint32_t bad = 0;
    int32_t loX = lo.x, loY = lo.y, hiX = hi.x, hiY = hi.y;
#if defined(__SSE2__)
    if (count >= 4) {
        // Lanes of 32 bits: [x | y << 16] and codes. Mins and maxes run on the 16-bit halves.
        __m128i lo16 = _mm_set1_epi16(std::numeric_limits<int16_t>::max());
        __m128i hi16 = _mm_set1_epi16(std::numeric_limits<int16_t>::min());
        __m128i wrong = _mm_setzero_si128();
        const __m128i three = _mm_set1_epi32(3), four = _mm_set1_epi32(4), seven = _mm_set1_epi32(7);
        const __m128i fifteen = _mm_set1_epi32(15), one = _mm_set1_epi32(1);
        const __m128i globals = _mm_set1_epi32(GLOBAL_RESOURCE_COUNT),
                      locals = _mm_set1_epi32(LOCAL_RESOURCE_COUNT);
        for (; k + 4 <= count; k += 4) {
            const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + k)));
            const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + k + 2)));
            const __m128i xy = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i c = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            lo16 = _mm_min_epi16(lo16, xy);
            hi16 = _mm_max_epi16(hi16, xy);
            // The compares of codeInRange: terrain not 3, humidity at most 4, a resource field + 1
            // (15 wrapping to 0) at most its member count.
            const __m128i t = _mm_and_si128(c, three);
            const __m128i h = _mm_and_si128(_mm_srli_epi32(c, 2), seven);
            const __m128i g = _mm_and_si128(_mm_add_epi32(_mm_srli_epi32(c, 24), one), fifteen);
            const __m128i l = _mm_and_si128(_mm_add_epi32(_mm_srli_epi32(c, 28), one), fifteen);
            wrong = _mm_or_si128(
                wrong, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(t, three), _mm_cmpgt_epi32(h, four)),
                                    _mm_or_si128(_mm_cmpgt_epi32(g, globals), _mm_cmpgt_epi32(l, locals))));
        }
        alignas(16) int16_t los[8], his[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(los), lo16);
        _mm_store_si128(reinterpret_cast<__m128i*>(his), hi16);
        for (int i = 0; i < 8; i += 2) {
            loX = std::min<int32_t>(loX, los[i]);
            loY = std::min<int32_t>(loY, los[i + 1]);
            hiX = std::max<int32_t>(hiX, his[i]);
            hiY = std::max<int32_t>(hiY, his[i + 1]);
        }
        bad = static_cast<uint32_t>(_mm_movemask_epi8(wrong));
    }
#endif
    for (; k < count; ++k) {
        bad |= static_cast<uint32_t>(!codeInRange(e[k].code));
        loX = std::min<int32_t>(loX, e[k].x);
        loY = std::min<int32_t>(loY, e[k].y);
        hiX = std::max<int32_t>(hiX, e[k].x);
        hiY = std::max<int32_t>(hiY, e[k].y);
    }
    lo = {loX, loY};
    hi = {hiX, hiY};
    return bad == 0 && loX >= 0 && loY >= 0;
}

// Throws the FormatError for the first entry that scanEntries refused.
void checkEntries(const Entry* e, size_t count) {
    for (size_t k = 0; k < count; ++k) (void)decodeChecked(e[k].code, e[k].x, e[k].y);
}

}  // namespace

void TileStore::readFromBinary(BinaryReader& reader) {
    tiles.clear();
    cumulatedTillRound = -1;
    const int32_t round = reader.readInt32();
    const auto n = static_cast<size_t>(readCount(reader.readInt32(), "tile count"));
    TileMap read;
    // Room for the announced tiles up to a bound (address space only until written); beyond it the
    // room grows with the records actually read, so a damaged count ends in EndOfData without a
    // large allocation. The records go straight into the entries.
    read.entries.reserve(std::min(n, MAX_UPFRONT_TILES));
    // Each chunk is checked while it is still in the cache.
    Int2D lo{std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::max()};
    Int2D hi{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::min()};
    for (size_t done = 0; done < n;) {
        const size_t count = std::min(n - done, CHUNK_RECORDS);
        if (read.entries.capacity() < done + count)
            read.entries.reserve(std::min(n, std::max(2 * read.entries.capacity(), done + count)));
        read.entries.resize(done + count);
        Entry* const chunk = read.entries.data() + done;
        reader.readBytes(chunk, count * RECORD_BYTES);
        entriesFromFileOrder(chunk, count);
        if (!scanEntries(chunk, count, lo, hi)) checkEntries(chunk, count);
        done += count;
    }
    if (!read.indexAppended(lo, hi)) throw FormatError("a tile position twice");
    tiles = std::move(read);
    cumulatedTillRound = round;
}

void TileStore::writeToBinary(BinaryWriter& writer) const {
    const auto& entries = tiles.entries;
    if (entries.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("tile store too large");
    writer.writeInt32(cumulatedTillRound);
    writer.writeInt32(static_cast<int32_t>(entries.size()));
    if constexpr (LITTLE_ENDIAN_HOST) {
        writer.writeBytes(entries.data(), entries.size() * RECORD_BYTES);
    } else {
        for (const auto& e : entries) {
            writer.writeInt16(e.x);
            writer.writeInt16(e.y);
            writer.writeUInt32(e.code);
        }
    }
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
