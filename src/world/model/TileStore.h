#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/net/IBinarySerializable.h"
#include "world/model/HexTile.h"

// Every hex the player knows in the current world. The world-state loader keeps it in memory from one
// round's load to the next, caches it in the world folder as "cachedMinimapTiles.bin" (the file form
// below) and extends it with the world server's delta answer (Partial). Both binary forms pack a tile
// into the same 32-bit tile code:
//
//   bits 0-1   t                      bits 17-22  fT + 1 (6 bits)
//   bits 2-4   h                      bit  23     a
//   bit  5     f (1 = forest)         bits 24-27  gR; 15 = none
//   bits 6-8   bits 8-10 of fR + 1    bits 28-31  lR; 15 = none
//   bits 9-16  bits 0-7 of fR + 1
//
// (The high three bits of fR + 1 lie below its low eight bits.) fR from -1 to 2046 and fT from -1
// to 62 are representable; 0 in a resource field is a resource (GOLD, WOOD), only 15 means none.
class TileStore : public IBinarySerializable {
public:
    // The store's map from position to tile, with the operations of MyHashMap (insertion-ordered
    // enumeration, lookups, the value searches). A store holds up to a whole map of tiles and is read
    // from its file on every world load, so it keeps each tile as its position and tile code, the form
    // of the file, and hands out HexTile values: a tile is stored under its key (its p reads back as
    // the key) and with what its code can hold (a value too large for its bits is reported and
    // clamped, see encodeHextile). Keys lie in 0..MAX_POSITION, the positions the file and the
    // answer can carry: adding a tile under another key throws std::out_of_range (looking one up
    // finds nothing). Tiles are only ever added or replaced, never removed.
    class TileMap {
    public:
        // One stored tile, laid out as a record of the file (on a little-endian machine), so that a
        // read takes the records where they lie or has them read straight into the entries, and a
        // write hands them out in one piece.
        struct Entry {
            static constexpr uint32_t NO_RESOURCE = 15;  // in a resource field

            int16_t x, y;
            uint32_t code;
            Int2D p() const { return {x, y}; }
            // The tile of the code at this position; the code's fields name members.
            HexTile tile() const {
                HexTile t;
                t.p = p();
                t.t = static_cast<HexTile::Terrain>(code & 3u);
                t.h = static_cast<HexTile::Humidity>((code >> 2) & 7u);
                t.f = ((code >> 5) & 1u) != 0;
                t.fR = static_cast<int32_t>(((code << 2) & 0x700u) | ((code >> 9) & 0xFFu)) - 1;
                t.fT = static_cast<int32_t>((code >> 17) & 0x3Fu) - 1;
                t.a = ((code >> 23) & 1u) != 0;
                const uint32_t g = (code >> 24) & 0xFu, l = (code >> 28) & 0xFu;
                if (g != NO_RESOURCE) t.gR = static_cast<GlobalResource>(g);
                if (l != NO_RESOURCE) t.lR = static_cast<LocalResource>(l);
                return t;
            }
        };
        static_assert(sizeof(Entry) == 8);
        // Leaves new elements uninitialised (every element a read adds is written before use) and
        // starts the elements on a cache line, so that the bulk loops of a read work on whole lines.
        template <class T>
        struct UninitAllocator : std::allocator<T> {
            static constexpr std::align_val_t ALIGNMENT{64};
            template <class U>
            struct rebind {
                using other = UninitAllocator<U>;
            };
            UninitAllocator() = default;
            template <class U>
            UninitAllocator(const UninitAllocator<U>&) noexcept {}
            T* allocate(size_t n) {
                if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
                return static_cast<T*>(::operator new(n * sizeof(T), ALIGNMENT));
            }
            void deallocate(T* p, size_t) noexcept { ::operator delete(p, ALIGNMENT); }
            template <class U>
            void construct(U* p) noexcept {
                ::new (static_cast<void*>(p)) U;
            }
            template <class U, class... Args>
            void construct(U* p, Args&&... args) {
                ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
            }
        };
        using Entries = std::vector<Entry, UninitAllocator<Entry>>;

        static constexpr int32_t MAX_POSITION = 32767;

        using key_type = Int2D;
        using mapped_type = HexTile;
        using value_type = std::pair<Int2D, HexTile>;

        // Walks stored entries in order and yields, by value, what `Read` makes of each.
        template <class Read>
        class EntryIterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::invoke_result_t<Read, const Entry&>;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = value_type;

            EntryIterator() = default;
            explicit EntryIterator(const Entry* entry) : at(entry) {}
            value_type operator*() const { return Read{}(*at); }
            EntryIterator& operator++() {
                ++at;
                return *this;
            }
            EntryIterator operator++(int) {
                auto before = *this;
                ++at;
                return before;
            }
            bool operator==(const EntryIterator&) const = default;

        private:
            const Entry* at = nullptr;
        };
        struct ReadPair {
            value_type operator()(const Entry& e) const { return {e.p(), e.tile()}; }
        };
        // Enumerates (position, tile) pairs by value, in insertion order.
        using const_iterator = EntryIterator<ReadPair>;
        using iterator = const_iterator;

        TileMap() = default;
        explicit TileMap(size_t capacity) { reserve(capacity); }
        TileMap(const TileMap&) = default;
        TileMap(TileMap&&) noexcept = default;
        TileMap& operator=(const TileMap& other) = default;
        TileMap& operator=(TileMap&& other) noexcept = default;
        void swap(TileMap& other) noexcept;

        size_t size() const { return entries.size(); }
        bool empty() const { return entries.empty(); }
        void clear();
        // Room for at least n tiles.
        void reserve(size_t n);
        bool contains(Int2D key) const { return findIndex(key) != NONE; }

        // Adds the tile under key; false, and nothing changes, when the key is present. Throws
        // std::out_of_range for a key outside 0..MAX_POSITION.
        bool insert(Int2D key, const HexTile& tile);
        // Adds the tile, or replaces the tile of a present key in its place; keys as for insert.
        void insert_or_assign(Int2D key, const HexTile& tile);
        // The tile at key; throws std::out_of_range when it is absent.
        HexTile at(Int2D key) const;
        // The tile at key, or none.
        std::optional<HexTile> tryGet(Int2D key) const;

        const_iterator begin() const { return const_iterator(entries.data()); }
        const_iterator end() const { return const_iterator(entries.data() + entries.size()); }
        std::vector<Int2D> keys() const;
        std::vector<HexTile> values() const;

        // The first tile the predicate accepts, in enumeration order; a default HexTile when none does.
        template <class Pred>
        HexTile Find(Pred&& pred) const {
            for (const auto& [p, tile] : *this)
                if (pred(tile)) return tile;
            return HexTile{};
        }
        template <class Pred>
        std::vector<HexTile> FindAll(Pred&& pred) const {
            std::vector<HexTile> out;
            for (const auto& [p, tile] : *this)
                if (pred(tile)) out.push_back(tile);
            return out;
        }
        template <class Pred>
        bool Exists(Pred&& pred) const {
            for (const auto& [p, tile] : *this)
                if (pred(tile)) return true;
            return false;
        }

    private:
        friend class TileStore;
        static constexpr uint32_t NONE = 0xFFFFFFFFu;

        // The index from position to entry. While the known hexes fill their bounding rectangle well
        // (as a map seen hex by hex does), a grid over a rectangle around them holds each hex's entry
        // index. A store whose hexes lie too far apart for that (the grid would need more than
        // GRID_CELLS_PER_TILE cells per tile) switches for good to open addressing with linear probing
        // over a power-of-two table, at most half full, that keeps each key next to its entry index.
        static constexpr int64_t GRID_CELLS_PER_TILE = 8;
        static constexpr int64_t GRID_MIN_CELLS = 1 << 12;
        struct Slot {
            Int2D key;
            uint32_t index = NONE;  // NONE: empty
        };

        uint32_t findIndex(Int2D key) const;
        // The index cell for key, made room for: the grid widened or given up, the table grown.
        // Holds NONE when key has no entry yet. Valid until the next call.
        uint32_t& cellFor(Int2D key);
        bool inGrid(Int2D key) const {
            return int64_t{key.x} - gridOrigin.x >= 0 && int64_t{key.x} - gridOrigin.x < gridWidth &&
                   int64_t{key.y} - gridOrigin.y >= 0 && int64_t{key.y} - gridOrigin.y < gridHeight;
        }
        static void checkKey(Int2D key) {
            if (static_cast<uint32_t>(key.x) > MAX_POSITION || static_cast<uint32_t>(key.y) > MAX_POSITION)
                throwOutside(key);
        }
        [[noreturn]] static void throwOutside(Int2D key);
        // Adds an entry whose key is known to be absent from cell (which cellFor gave).
        void append(uint32_t& cell, Int2D key, uint32_t code);
        // Indexes entries that were put into `entries` without an index (the file read), whose keys
        // lie in [lo, hi]; false when two of them share a position.
        [[nodiscard]] bool indexAppended(Int2D lo, Int2D hi);
        // A grid over [lo, hi] widened on every side by `margin` cells plus, with a divisor, its extent
        // divided by it; or hashing when that is too large for `tiles`. Indexes every entry; false when
        // two share a position.
        bool rebuildIndex(Int2D lo, Int2D hi, size_t tiles, int64_t margin, int64_t extentDivisor);
        bool growTable(size_t tiles);
        static size_t slotOf(Int2D key, size_t mask);

        Entries entries;       // insertion order
        Int2D keysLo, keysHi;  // the rectangle of every key (while there are entries)
        bool hashed = false;
        Int2D gridOrigin;
        int64_t gridWidth = 0;
        int64_t gridHeight = 0;
        std::vector<uint32_t, UninitAllocator<uint32_t>> grid;  // row by row from gridOrigin
        std::vector<Slot> slots;                                // while hashed
    };

    static constexpr int32_t MAX_FULL_VISION_ROUND = 2046;
    static constexpr int32_t MAX_FULL_VISION_TICK = 62;

    // The delta answer of "v1/getMiniMapTiles", big-endian throughout:
    //   int32 R, the number of round entries; then R times:
    //     int32 round number; int32 T, the number of ticks; then T times:
    //       int32 n, the number of tiles of that tick; then n times: int16 x, int16 y, 4 bytes tile code
    //       (most significant byte first).
    // In the answer the fR bits of a code carry nothing, and bits 17-22 tell how the hex was seen at
    // that tick: 0 = with full vision (decoded fT -1), any other value = only partly seen. The loader
    // turns this into fR and fT when it merges the delta. Read only.
    class Partial : public IBinarySerializable {
    public:
        // The tiles of one tick. An answer carries up to a whole map of them, so they are kept as the
        // store keeps its tiles, position and tile code, and handed out as HexTile values.
        class Tiles {
        public:
            struct ReadTile {
                HexTile operator()(const TileMap::Entry& e) const { return e.tile(); }
            };
            using const_iterator = TileMap::EntryIterator<ReadTile>;

            Tiles() = default;
            // Each tile as the store would hold it (see TileMap::insert); its p must be a key the
            // store takes.
            Tiles(std::initializer_list<HexTile> tiles);
            void push_back(const HexTile& tile);

            size_t size() const { return entries.size(); }
            bool empty() const { return entries.empty(); }
            HexTile operator[](size_t i) const { return entries[i].tile(); }
            // Throws std::out_of_range past the end.
            HexTile at(size_t i) const;
            const_iterator begin() const { return const_iterator(entries.data()); }
            const_iterator end() const { return const_iterator(entries.data() + entries.size()); }

        private:
            friend class Partial;
            TileMap::Entries entries;
        };
        using TicksOfRound = std::vector<Tiles>;  // by tick index

        // Throws BinaryReader::EndOfData for a short answer and TileStore::FormatError for a negative
        // count, a tile code or a position outside its range. The tiles of a tick are read in one
        // piece and the answer is checked as a whole. Lists grow with the data actually read, so a
        // damaged count cannot allocate more than the answer could fill.
        void readFromBinary(BinaryReader& reader) override;
        // Throws std::logic_error: the client never writes this form.
        void writeToBinary(BinaryWriter& writer) const override;

        // The tiles of every round and tick together (room a merge can reserve at once).
        size_t tileCount() const;

        static int32_t readBigEndianInt(BinaryReader& reader);
        static int16_t readBigEndianShort(BinaryReader& reader);

        std::vector<std::pair<int32_t, TicksOfRound>> tilesPerRoundAndTick;  // (round, ticks), answer order
    };

    class FormatError : public BinaryReader::FormatError {
    public:
        using BinaryReader::FormatError::FormatError;
    };

    // An empty store: cumulatedTillRound -1.
    static TileStore getNew();

    // The file form, little-endian:
    //   offset 0       int32 cumulatedTillRound
    //   offset 4       int32 n, the number of tiles
    //   offset 8 + 8k  int16 x, int16 y, int32 tile code of tile k
    // Tiles follow in the store's enumeration order, which carries no meaning. Replaces this store's
    // contents. Throws BinaryReader::EndOfData for a short file (before allocating for more tiles than
    // the file holds) and FormatError for a negative count, a position twice, a code or a position
    // outside its range; the store is then left empty.
    void readFromBinary(BinaryReader& reader) override;
    void writeToBinary(BinaryWriter& writer) const override;

    // A new tile at (x, y) with every field taken from the code; FormatError when the code holds a
    // terrain, humidity or resource value without a member.
    static HexTile decodeHextileFromBytes(int32_t code, int32_t x, int32_t y);
    // The inverse for representable values; a missing resource is written as 15. A value too large for
    // its bits (fR above 2046, fT above 62, or below -1; an enumeration value without a member) is
    // reported and clamped, never wrapped.
    static int32_t encodeHextile(const HexTile& tile);

    int32_t cumulatedTillRound = -1;  // the last round whose tiles are merged; -1 for an empty store
    TileMap tiles;                    // one tile per position
};
