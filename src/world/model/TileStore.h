#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/geometry/MyHashMap.h"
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
    using TileMap = MyHashMap<Int2D, HexTile>;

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
        using TicksOfRound = std::vector<std::vector<HexTile>>;  // by tick index

        // Throws BinaryReader::EndOfData for a short answer and TileStore::FormatError for a negative
        // count, a tile code or a position outside its range.
        void readFromBinary(BinaryReader& reader) override;
        // Throws std::logic_error: the client never writes this form.
        void writeToBinary(BinaryWriter& writer) const override;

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
    // contents. Throws BinaryReader::EndOfData for a short file and FormatError for a negative count, a
    // position twice, a code or a position outside its range; the store is then left empty.
    void readFromBinary(BinaryReader& reader) override;
    void writeToBinary(BinaryWriter& writer) const override;

    // A new tile at (x, y) with every field taken from the code; FormatError when the code holds a
    // terrain, humidity or resource value without a member.
    static HexTile decodeHextileFromBytes(int32_t code, int32_t x, int32_t y);
    // The inverse for representable values; a missing resource is written as 15. A value too large for
    // its bits (fR above 2046, fT above 62, or below -1) is reported and clamped, never wrapped.
    static int32_t encodeHextile(const HexTile& tile);

    int32_t cumulatedTillRound = -1;  // the last round whose tiles are merged; -1 for an empty store
    TileMap tiles;                    // one tile per position
};
