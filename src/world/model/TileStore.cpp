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

constexpr uint32_t NO_RESOURCE = TileStore::TileMap::Entry::NO_RESOURCE;
constexpr size_t RECORD_BYTES = 8;                     // int16 x, int16 y, 4 bytes code
constexpr size_t STREAM_PIECE_RECORDS = 1 << 15;       // records read from a stream at a time (256 KiB)
constexpr size_t MAX_UPFRONT_TILES = size_t{1} << 20;  // 8 MiB of entries

// Whether every field of the code names a member (terrain 0-2, humidity 0-4, resources or 15).
// Branch-free, as the file read tests every code.
inline bool codeInRange(uint32_t c) {
    const uint32_t t = c & 3u, h = (c >> 2) & 7u, g = (c >> 24) & 0xFu, l = (c >> 28) & 0xFu;
    return static_cast<bool>((t <= 2) & (h <= 4) & ((g < GLOBAL_RESOURCE_COUNT) | (g == NO_RESOURCE)) &
                             ((l < LOCAL_RESOURCE_COUNT) | (l == NO_RESOURCE)));
}

HexTile decodeUnchecked(uint32_t c, int32_t x, int32_t y) {
    HexTile tile = TileStore::TileMap::Entry{0, 0, c}.tile();
    tile.p = Int2D{x, y};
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

// The code of fields that fit their bits (fR1 and fT1 are fR + 1 and fT + 1).
uint32_t packCode(uint32_t t, uint32_t h, uint32_t g, uint32_t l, bool f, uint32_t fR1, uint32_t fT1,
                  bool a) {
    return (g << 24) | (l << 28) | t | (h << 2) | (uint32_t{f} << 5) | ((fR1 & 0xFFu) << 9) |
           (((fR1 >> 8) & 7u) << 6) | (fT1 << 17) | (uint32_t{a} << 23);
}

// The code of a tile with a field too large for its bits: each such field reported and clamped.
int32_t encodeClamped(const HexTile& tile) {
    const uint32_t t = clampEnum(static_cast<int32_t>(tile.t), 2, "terrain", tile);
    const uint32_t h = clampEnum(static_cast<int32_t>(tile.h), 4, "humidity", tile);
    const uint32_t g = tile.gR ? clampEnum(static_cast<int32_t>(*tile.gR), GLOBAL_RESOURCE_COUNT - 1,
                                           "global resource", tile)
                               : NO_RESOURCE;
    const uint32_t l =
        tile.lR ? clampEnum(static_cast<int32_t>(*tile.lR), LOCAL_RESOURCE_COUNT - 1, "local resource", tile)
                : NO_RESOURCE;
    const auto fR1 =
        static_cast<uint32_t>(clampField(tile.fR, -1, TileStore::MAX_FULL_VISION_ROUND, "fR", tile) + 1);
    const auto fT1 =
        static_cast<uint32_t>(clampField(tile.fT, -1, TileStore::MAX_FULL_VISION_TICK, "fT", tile) + 1);
    return static_cast<int32_t>(packCode(t, h, g, l, tile.f, fR1, fT1, tile.a));
}

using Entry = TileStore::TileMap::Entry;

// The grid index of a tile map: cells row by row, `width` cells a row, the cell of (x, y) at
// y * width + x - origin. Every position is non-negative, so in a 32-bit lane x | y << 16 orders
// positions as the cells do, and x + 3 stays in its half.
struct GridShape {
    uint32_t* cells;
    size_t count;
    int64_t width;
    int64_t origin;
    size_t cellOf(const Entry& e) const { return static_cast<size_t>(int64_t{e.y} * width + e.x - origin); }
    size_t cellOf(uint32_t xy) const {
        return static_cast<size_t>(int64_t{xy >> 16} * width + (xy & 0xFFFFu) - origin);
    }
};

void fillNone(uint32_t* cells, size_t count) {
    std::memset(cells, 0xFF, count * sizeof(uint32_t));
}

#if defined(__SSE2__)
// The positions of four entries as lanes x | y << 16.
inline __m128i positionsOfFour(const Entry* e) {
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 2)));
    return _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
}

// Whether four positions lie side by side in one row, left to right.
inline bool sideBySide(__m128i xy) {
    const __m128i row = _mm_add_epi32(_mm_shuffle_epi32(xy, 0), _mm_setr_epi32(0, 1, 2, 3));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(xy, row)) == 0xFFFF;
}
#endif

// Writes the entries' indices from the first on, for as long as their cells come in row order
// (each after the one before), into a grid not yet written, NONE into the cells between; the cells
// up to `filled` are then written. Returns how many entries it took. A store written in row order
// is indexed whole here, each cell written once, four side by side with one store, and without
// looking at a cell: positions in strict order cannot repeat.
uint32_t fillInOrder(const GridShape& grid, const Entry* e, uint32_t n, size_t& filled) {
    uint32_t k = 0;
    size_t next = 0;  // the first cell not written
    auto one = [&](uint32_t i) {
        const size_t cell = grid.cellOf(e[i]);
        if (cell < next) return false;
        if (cell > next) fillNone(grid.cells + next, cell - next);
        grid.cells[cell] = i;
        next = cell + 1;
        return true;
    };
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(4);
    __m128i indices = _mm_setr_epi32(0, 1, 2, 3);
    // The positions of the next four if they go on with the row of the four before (all ones, which
    // is no position, when those were not side by side): then they go to the next four cells.
    __m128i onward = _mm_set1_epi32(-1);
    for (; k + 4 <= n; k += 4, indices = _mm_add_epi32(indices, four)) {
        // Eight at a time while a row goes on.
        for (; k + 8 <= n; k += 8) {
            const __m128i next4 = _mm_add_epi32(onward, four);
            const __m128i a = positionsOfFour(e + k), b = positionsOfFour(e + k + 4);
            if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(a, onward), _mm_cmpeq_epi32(b, next4))) !=
                0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(grid.cells + next), indices);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(grid.cells + next + 4), _mm_add_epi32(indices, four));
            next += 8;
            onward = _mm_add_epi32(next4, four);
            indices = _mm_add_epi32(indices, _mm_set1_epi32(8));
        }
        if (k + 4 > n) break;
        const __m128i xy = positionsOfFour(e + k);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(xy, onward)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(grid.cells + next), indices);
            next += 4;
            onward = _mm_add_epi32(onward, four);
            continue;
        }
        if (sideBySide(xy)) {
            const size_t cell = grid.cellOf(static_cast<uint32_t>(_mm_cvtsi128_si32(xy)));
            if (cell < next) break;
            if (cell > next) fillNone(grid.cells + next, cell - next);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(grid.cells + cell), indices);
            next = cell + 4;
            onward = _mm_add_epi32(xy, four);
            continue;
        }
        onward = _mm_set1_epi32(-1);
        for (uint32_t i = k; i < k + 4; ++i) {
            if (!one(i)) {
                filled = next;
                return i;
            }
        }
    }
#endif
    for (; k < n && one(k); ++k) {
    }
    filled = next;
    return k;
}

// Writes the indices of entries [from, n) into a grid whose every cell is written (NONE or an
// earlier entry's index). False when a cell was taken: two entries share a position (the grid is
// then wrong). Four side by side in a row take one load and one store of four cells.
bool indexAnyOrder(const GridShape& grid, const Entry* e, uint32_t from, uint32_t n) {
    uint32_t k = from;
    uint32_t taken = 0;  // the complement of every cell found, so not 0 once a cell was taken
#if defined(__SSE2__)
    const __m128i none = _mm_set1_epi32(-1);
    __m128i takenFour = _mm_setzero_si128();
    __m128i indices = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(k)), _mm_setr_epi32(0, 1, 2, 3));
    for (; k + 4 <= n; k += 4, indices = _mm_add_epi32(indices, _mm_set1_epi32(4))) {
        const __m128i xy = positionsOfFour(e + k);
        if (sideBySide(xy)) {
            auto* cells = reinterpret_cast<__m128i*>(
                grid.cells + grid.cellOf(static_cast<uint32_t>(_mm_cvtsi128_si32(xy))));
            takenFour = _mm_or_si128(takenFour, _mm_xor_si128(_mm_loadu_si128(cells), none));
            _mm_storeu_si128(cells, indices);
            continue;
        }
        for (uint32_t i = k; i < k + 4; ++i) {
            uint32_t& cell = grid.cells[grid.cellOf(e[i])];
            taken |= ~cell;
            cell = i;
        }
    }
    taken |=
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(takenFour, _mm_setzero_si128())) != 0xFFFF);
#endif
    for (; k < n; ++k) {
        uint32_t& cell = grid.cells[grid.cellOf(e[k])];
        taken |= ~cell;
        cell = k;
    }
    return taken == 0;
}

// Writes every cell of a grid not yet written: each entry's index into its cell, NONE elsewhere.
// False when two entries share a position (the grid is then wrong).
bool indexIntoGrid(const GridShape& grid, const Entry* e, size_t count) {
    const auto n = static_cast<uint32_t>(count);
    size_t filled = 0;
    const uint32_t inOrder = fillInOrder(grid, e, n, filled);
    fillNone(grid.cells + filled, grid.count - filled);
    return inOrder == n || indexAnyOrder(grid, e, inOrder, n);
}

// Turns records of the binary forms (int16 x, int16 y, 32-bit tile code; little-endian in the file,
// big-endian in the answer) into entries and checks them on the way: every code names members and no
// position is negative. Gathers the rectangle of the positions. Every tile of every world load passes
// through here, so four records at a time where the machine has vectors.
class RecordCheck {
public:
    // Turns `count` records at `from` into entries at `to`; `from` may be `to` (records read in place).
    template <bool BIG_ENDIAN_FORM>
    void take(const void* from, Entry* to, size_t count);
    // Whether every record taken so far passed.
    bool passed() const { return bad == 0 && lo.x >= 0 && lo.y >= 0; }
    Int2D low() const { return lo; }
    Int2D high() const { return hi; }

private:
#if defined(__SSE2__)
    template <bool SWAP, bool STORE>
    size_t takeByFours(const unsigned char* from, Entry* to, size_t count);
#endif

    Int2D lo{std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::max()};
    Int2D hi{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::min()};
    uint32_t bad = 0;
};

#if defined(__SSE2__)
// x86 is little-endian: a record of the file is an entry as it stands.
template <bool SWAP, bool STORE>
size_t RecordCheck::takeByFours(const unsigned char* from, Entry* to, size_t count) {
    __m128i lo16 = _mm_set1_epi16(std::numeric_limits<int16_t>::max());
    __m128i hi16 = _mm_set1_epi16(std::numeric_limits<int16_t>::min());
    // The fields of the codes, tested by the largest value each byte took: terrain (byte 0) with the
    // local resource + 1 (byte 3, high half; 15 wraps to 0), and 4 x humidity (byte 0) with the
    // global resource + 1 (byte 3, low half). Adding 1 to one resource field may carry into the
    // other, which that mask leaves out.
    const __m128i addTerrainLocal = _mm_set1_epi32(0x10000000),
                  maskTerrainLocal = _mm_set1_epi32(static_cast<int32_t>(0xF0000003u));
    const __m128i addHumidityGlobal = _mm_set1_epi32(0x01000000),
                  maskHumidityGlobal = _mm_set1_epi32(0x0F00001C);
    __m128i terrainLocal = _mm_setzero_si128(), humidityGlobal = _mm_setzero_si128();
    // Two records of the answer to two entries: bytes swapped in each 16-bit half, then the halves
    // of each code swapped.
    auto toEntries = [](__m128i v) {
        if constexpr (SWAP) {
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 1, 0)), _MM_SHUFFLE(2, 3, 1, 0));
        }
        return v;
    };
    auto takeFour = [&](size_t k) {
        const __m128i ra = toEntries(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k * 8)));
        const __m128i rb = toEntries(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k * 8 + 16)));
        if constexpr (STORE) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), ra);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k + 2), rb);
        }
        const __m128 a = _mm_castsi128_ps(ra), b = _mm_castsi128_ps(rb);
        // Lanes of 32 bits: [x | y << 16] and codes. Mins and maxes of positions on the 16-bit halves.
        const __m128i xy = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i c = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        lo16 = _mm_min_epi16(lo16, xy);
        hi16 = _mm_max_epi16(hi16, xy);
        terrainLocal =
            _mm_max_epu8(terrainLocal, _mm_and_si128(_mm_add_epi32(c, addTerrainLocal), maskTerrainLocal));
        humidityGlobal = _mm_max_epu8(humidityGlobal,
                                      _mm_and_si128(_mm_add_epi32(c, addHumidityGlobal), maskHumidityGlobal));
    };
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        takeFour(k);
        takeFour(k + 4);
    }
    if (k + 4 <= count) {
        takeFour(k);
        k += 4;
    }
    alignas(16) int16_t los[8], his[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), lo16);
    _mm_store_si128(reinterpret_cast<__m128i*>(his), hi16);
    for (int i = 0; i < 8; i += 2) {
        lo = {std::min<int32_t>(lo.x, los[i]), std::min<int32_t>(lo.y, los[i + 1])};
        hi = {std::max<int32_t>(hi.x, his[i]), std::max<int32_t>(hi.y, his[i + 1])};
    }
    // Within range: terrain at most 2, local resource + 1 at most the member count; 4 x humidity at
    // most 16, global resource + 1 at most the member count.
    const __m128i mostTerrainLocal = _mm_set1_epi32(LOCAL_RESOURCE_COUNT << 28 | 2);
    const __m128i mostHumidityGlobal = _mm_set1_epi32(GLOBAL_RESOURCE_COUNT << 24 | 16);
    const __m128i within =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(terrainLocal, mostTerrainLocal), mostTerrainLocal),
                      _mm_cmpeq_epi8(_mm_max_epu8(humidityGlobal, mostHumidityGlobal), mostHumidityGlobal));
    bad |= static_cast<uint32_t>(_mm_movemask_epi8(within) != 0xFFFF);
    return k;
}
#endif

template <bool BIG_ENDIAN_FORM>
void RecordCheck::take(const void* from, Entry* to, size_t count) {
    const auto* src = static_cast<const unsigned char*>(from);
    size_t k = 0;
#if defined(__SSE2__)
    if (!BIG_ENDIAN_FORM && from == to)
        k = takeByFours<false, false>(src, to, count);
    else
        k = takeByFours<BIG_ENDIAN_FORM, true>(src, to, count);
#endif
    for (; k < count; ++k) {
        const unsigned char* r = src + k * RECORD_BYTES;
        auto u16 = [&](int at) {
            return BIG_ENDIAN_FORM ? static_cast<uint16_t>(r[at] << 8 | r[at + 1])
                                   : static_cast<uint16_t>(r[at] | r[at + 1] << 8);
        };
        const auto x = static_cast<int16_t>(u16(0)), y = static_cast<int16_t>(u16(2));
        const uint32_t code =
            BIG_ENDIAN_FORM ? uint32_t{u16(4)} << 16 | u16(6) : u16(4) | uint32_t{u16(6)} << 16;
        to[k] = Entry{x, y, code};
        bad |= static_cast<uint32_t>(!codeInRange(code));
        lo = {std::min<int32_t>(lo.x, x), std::min<int32_t>(lo.y, y)};
        hi = {std::max<int32_t>(hi.x, x), std::max<int32_t>(hi.y, y)};
    }
}

// Reads `n` records of the form, appended to `entries` and taken by `check`. The records in memory
// are taken where they lie; from a stream they are read straight into the entries, a piece of
// STREAM_PIECE_RECORDS at a time that is checked while it is in the cache. Room for more than the
// records in memory is reserved only up to `upfront` records, beyond that it grows with what was
// read, so a damaged count ends in EndOfData without a large allocation.
template <bool BIG_ENDIAN_FORM>
void readRecords(BinaryReader& reader, size_t n, size_t upfront, TileStore::TileMap::Entries& entries,
                 RecordCheck& check) {
    const size_t base = entries.size();
    entries.reserve(base + std::min(n, std::max(reader.buffered().size() / RECORD_BYTES, upfront)));
    for (size_t done = 0; done < n;) {
        const std::string_view inMemory = reader.buffered();
        const size_t whole = std::min(n - done, inMemory.size() / RECORD_BYTES);
        const size_t count = whole > 0 ? whole : std::min(n - done, STREAM_PIECE_RECORDS);
        const size_t at = base + done;
        if (entries.capacity() < at + count)
            entries.reserve(std::max(at + count, std::min(base + n, 2 * entries.capacity())));
        entries.resize(at + count);
        Entry* const to = entries.data() + at;
        if (whole > 0) {
            check.take<BIG_ENDIAN_FORM>(inMemory.data(), to, count);
            reader.consume(count * RECORD_BYTES);
        } else {
            reader.readBytes(to, count * RECORD_BYTES);
            check.take<BIG_ENDIAN_FORM>(to, to, count);
        }
        done += count;
    }
}

// Throws the FormatError of the first entry that a RecordCheck refuses, if there is one: the check
// of the records tells only that one was refused.
void throwFirstRefused(const Entry* e, size_t count) {
    for (size_t k = 0; k < count; ++k) (void)decodeChecked(e[k].code, e[k].x, e[k].y);
}

}  // namespace

// ---- the tile map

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
    return std::hash<Int2D>{}(key)&mask;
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
    return indexIntoGrid(GridShape{grid.data(), cells, width, loY * width + loX}, entries.data(),
                         entries.size());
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

void TileStore::TileMap::throwOutside(Int2D key) {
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
    // Room for a little more than asked grows by half at least, so that a store that takes a few
    // tiles more on every load is not copied whole on every load.
    if (n > entries.capacity() && !entries.empty())
        n = std::max(n, entries.capacity() + entries.capacity() / 2);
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
    return entries[index].tile();
}

std::optional<HexTile> TileStore::TileMap::tryGet(Int2D key) const {
    const uint32_t index = findIndex(key);
    if (index == NONE) return std::nullopt;
    return entries[index].tile();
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
    for (const auto& e : entries) out.push_back(e.tile());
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
    // Every field as unsigned, so that one compare each tells whether it fits its bits (fR + 1 and
    // fT + 1 wrap to large values below -1).
    auto fits = [](auto v, uint32_t most) { return static_cast<uint32_t>(v) <= most; };
    const uint32_t fR1 = static_cast<uint32_t>(tile.fR) + 1u, fT1 = static_cast<uint32_t>(tile.fT) + 1u;
    if (!(fits(tile.t, 2) && fits(tile.h, 4) && (!tile.gR || fits(*tile.gR, GLOBAL_RESOURCE_COUNT - 1)) &&
          (!tile.lR || fits(*tile.lR, LOCAL_RESOURCE_COUNT - 1)) && fR1 <= MAX_FULL_VISION_ROUND + 1 &&
          fT1 <= MAX_FULL_VISION_TICK + 1))
        return encodeClamped(tile);
    const uint32_t g = tile.gR ? static_cast<uint32_t>(*tile.gR) : NO_RESOURCE;
    const uint32_t l = tile.lR ? static_cast<uint32_t>(*tile.lR) : NO_RESOURCE;
    return static_cast<int32_t>(packCode(static_cast<uint32_t>(tile.t), static_cast<uint32_t>(tile.h), g, l,
                                         tile.f, fR1, fT1, tile.a));
}

void TileStore::readFromBinary(BinaryReader& reader) {
    tiles.clear();
    cumulatedTillRound = -1;
    const int32_t round = reader.readInt32();
    const auto n = static_cast<size_t>(readCount(reader.readInt32(), "tile count"));
    if (n >= size_t{TileMap::NONE}) throw std::length_error("tile map too large");
    TileMap read;
    RecordCheck check;
    readRecords<false>(reader, n, MAX_UPFRONT_TILES, read.entries, check);
    if (!check.passed()) throwFirstRefused(read.entries.data(), read.entries.size());
    if (!read.indexAppended(check.low(), check.high())) throw FormatError("a tile position twice");
    tiles = std::move(read);
    cumulatedTillRound = round;
}

void TileStore::writeToBinary(BinaryWriter& writer) const {
    const auto& entries = tiles.entries;
    if (entries.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("tile store too large");
    writer.writeInt32(cumulatedTillRound);
    writer.writeInt32(static_cast<int32_t>(entries.size()));
    if constexpr (std::endian::native == std::endian::little) {
        writer.writeBytes(entries.data(), entries.size() * RECORD_BYTES);
    } else {
        for (const auto& e : entries) {
            writer.writeInt16(e.x);
            writer.writeInt16(e.y);
            writer.writeUInt32(e.code);
        }
    }
}

// ---- the delta answer

TileStore::Partial::Tiles::Tiles(std::initializer_list<HexTile> tiles) {
    entries.reserve(tiles.size());
    for (const HexTile& tile : tiles) push_back(tile);
}

void TileStore::Partial::Tiles::push_back(const HexTile& tile) {
    TileMap::checkKey(tile.p);
    entries.push_back(TileMap::Entry{static_cast<int16_t>(tile.p.x), static_cast<int16_t>(tile.p.y),
                                     static_cast<uint32_t>(encodeHextile(tile))});
}

HexTile TileStore::Partial::Tiles::at(size_t i) const {
    if (i >= entries.size()) throw std::out_of_range("TileStore.Partial: no tile " + std::to_string(i));
    return (*this)[i];
}

size_t TileStore::Partial::tileCount() const {
    size_t count = 0;
    for (const auto& [round, ticks] : tilesPerRoundAndTick)
        for (const Tiles& tiles : ticks) count += tiles.size();
    return count;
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
    RecordCheck check;  // over the whole answer
    const auto roundCount = static_cast<size_t>(readCount(readBigEndianInt(reader), "round count"));
    for (size_t r = 0; r < roundCount; ++r) {
        reserveBounded(rounds, roundCount);
        const int32_t round = readBigEndianInt(reader);
        const auto tickCount = static_cast<size_t>(readCount(readBigEndianInt(reader), "tick count"));
        TicksOfRound ticks;
        for (size_t t = 0; t < tickCount; ++t) {
            reserveBounded(ticks, tickCount);
            const auto n = static_cast<size_t>(readCount(readBigEndianInt(reader), "tile count"));
            Tiles tiles;
            readRecords<true>(reader, n, 0, tiles.entries, check);
            ticks.push_back(std::move(tiles));
        }
        rounds.emplace_back(round, std::move(ticks));
    }
    if (!check.passed()) {
        for (const auto& [round, ticks] : rounds)
            for (const auto& tick : ticks) throwFirstRefused(tick.entries.data(), tick.entries.size());
    }
    tilesPerRoundAndTick = std::move(rounds);
}

void TileStore::Partial::writeToBinary(BinaryWriter&) const {
    throw std::logic_error("TileStore.Partial: writeToBinary is not implemented");
}
