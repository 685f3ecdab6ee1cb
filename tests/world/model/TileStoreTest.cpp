/*
 * Checks the packed 32-bit tile code, the binary file of a tile store, the big-endian answer
 * format and the ordered tile map against each other and against hand-made bytes. The small
 * helpers build a tile, turn it into bytes and read the bytes back, so a test states only the
 * positions, codes or damage it is about. File inputs are little-endian with a header of round and
 * count; answers are big-endian and nest rounds, ticks and tiles. Both carry a tile as two 16-bit
 * coordinates and its code, eight bytes in all. Damaged input must throw, and a store whose read
 * fails must end up empty.
 */
#include "world/model/TileStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "core/geometry/Utils.h"
#include "core/storage/DiskUtils.h"

namespace {

// Takes the fields in a fixed order without names, so the two flags and the two numbers are easy
// to swap: f comes before fR and fT, a after them.
HexTile makeTile(Int2D p, HexTerrain t, HexHumidity h, bool f, int32_t fR, int32_t fT, bool a,
                 std::optional<GlobalResource> gR, std::optional<LocalResource> lR) {
    HexTile tile;
    tile.p = p;
    tile.t = t;
    tile.h = h;
    tile.f = f;
    tile.fR = fR;
    tile.fT = fT;
    tile.a = a;
    tile.gR = gR;
    tile.lR = lR;
    return tile;
}

// LAND, GRAS, forest, fR 300, fT 5, a false, IRON, no local resource: code 0xF10C5A6D.
HexTile knownTile(Int2D p = {3, 4}) {
    return makeTile(p, HexTerrain::LAND, HexHumidity::GRAS, true, 300, 5, false, GlobalResource::IRON,
                    std::nullopt);
}

// Runs the store through the real writer. The inner block ends the writer's life before the
// stream's text is taken, and the flush result is checked so that a failed write shows up here and
// not as a puzzling comparison later.
std::string fileBytes(const TileStore& store) {
    std::ostringstream out;
    {
        BinaryWriter writer(out);
        store.writeToBinary(writer);
        EXPECT_TRUE(writer.flush());
    }
    return out.str();
}

// Reads from memory, while readStream feeds the same reader class from a stream. Exceptions of the
// read pass through to the caller.
TileStore readFile(const std::string& bytes) {
    BinaryReader reader(bytes);
    TileStore store;
    store.readFromBinary(reader);
    return store;
}

// Little- and big-endian appenders for hand-made inputs.
void le32(std::string& s, uint32_t v) {
    // The cast keeps the low eight bits of each shifted value, so 9 becomes 09 00 00 00. Building
    // the bytes by hand keeps these inputs independent of BinaryWriter: an error shared by writer
    // and reader cannot cancel itself out.
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
}
void le16(std::string& s, uint16_t v) {
    for (int k = 0; k < 2; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
}
void be32(std::string& s, uint32_t v) {
    // The same shifts counted downwards put the highest byte first, so 17 becomes 00 00 00 11.
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(v >> (8 * k)));
}
void be16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}

std::string hexBytes(const std::string& s) {
    std::string out;
    // Room for two digits, the space and the terminating zero.
    char buf[4];
    // The loop variable has to be unsigned: where char is signed, the byte F1 would be widened to
    // FFFFFFF1 and cut off by the buffer size.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    // Drops the space after the last byte; the check is needed because pop_back on an empty string
    // is undefined.
    if (!out.empty()) out.pop_back();
    return out;
}

// Counterpart of readFile for the answer format; a damaged answer leaves through an exception, so
// no partial is returned then.
TileStore::Partial readAnswer(const std::string& bytes) {
    BinaryReader reader(bytes);
    TileStore::Partial partial;
    partial.readFromBinary(reader);
    return partial;
}

}  // namespace

TEST(TileCode, KnownCodesBothWays) {
    // In the low byte 0x6D, bits 0-1 give terrain 1 and bits 2-4 give humidity 3. In the top byte
    // 0xF1, the lower four bits give global resource 1 and the upper four give 15, which stands
    // for no local resource.
    EXPECT_EQ(static_cast<uint32_t>(TileStore::encodeHextile(knownTile())), 0xF10C5A6Du);
    // The code holds no position, so the decoder is given x and y separately and puts them into
    // the tile.
    EXPECT_EQ(TileStore::decodeHextileFromBytes(static_cast<int32_t>(0xF10C5A6Du), 3, 4), knownTile());

    // Code 0: every field at its lowest value, and 0 in a resource field is a resource.
    const HexTile zero = TileStore::decodeHextileFromBytes(0, 7, 8);
    // A stored 0 reads as -1 for fR and fT, which means both numbers are kept one higher than
    // their value.
    EXPECT_EQ(zero, makeTile({7, 8}, HexTerrain::WATER, HexHumidity::DESERT, false, -1, -1, false,
                             GlobalResource::GOLD, LocalResource::WOOD));
    EXPECT_EQ(TileStore::encodeHextile(zero), 0);

    // No resources: bits 24-31 all set.
    const HexTile bare = makeTile({0, 0}, HexTerrain::WATER, HexHumidity::DESERT, false, -1, -1, false,
                                  std::nullopt, std::nullopt);
    EXPECT_EQ(static_cast<uint32_t>(TileStore::encodeHextile(bare)) >> 24, 0xFFu);
}

TEST(TileCode, EveryRepresentableValueRoundTrips) {
    // The ends of the range are -1 and 2046. The pairs 7 and 8, 255 and 256, 1023 and 1024 lie on
    // both sides of a power of two, where a field cut or joined at the wrong bit would show.
    const int32_t rounds[] = {-1, 0, 1, 7, 8, 255, 256, 300, 1023, 1024, 2046};
    const int32_t ticks[] = {-1, 0, 5, 61, 62};
    size_t checked = 0;
    for (int t = 0; t <= 2; ++t)
        for (int h = 0; h <= 4; ++h)
            for (int g = -1; g < GLOBAL_RESOURCE_COUNT; ++g)
                for (int l = -1; l < LOCAL_RESOURCE_COUNT; ++l)
                    for (int32_t fR : rounds)
                        for (int32_t fT : ticks)
                            for (int bits = 0; bits < 4; ++bits) {
                                // The lowest bit of the counter drives f and the next one a, so
                                // four passes cover both flags. For the resources, -1 stands for
                                // none.
                                const HexTile tile = makeTile(
                                    {12, 34}, static_cast<HexTerrain>(t), static_cast<HexHumidity>(h),
                                    bits & 1, fR, fT, bits & 2,
                                    g < 0 ? std::nullopt : std::optional(static_cast<GlobalResource>(g)),
                                    l < 0 ? std::nullopt : std::optional(static_cast<LocalResource>(l)));
                                const HexTile back =
                                    TileStore::decodeHextileFromBytes(TileStore::encodeHextile(tile), 12, 34);
                                // ASSERT ends the test at the first mismatch; with EXPECT a single
                                // wrong shift could print tens of thousands of failures.
                                ASSERT_EQ(back, tile) << tile.toString();
                                ++checked;
                            }
    // Guards against a loop that silently runs too few times: 3 terrains, 5 humidities, 6 + 1
    // global and 3 + 1 local resources, 11 rounds, 5 ticks and 4 flag pairs make 92,400 tiles.
    EXPECT_EQ(checked, 3u * 5 * 7 * 4 * 11 * 5 * 4);
}

TEST(TileCode, ValuesTooLargeForTheirBitsAreClampedNotWrapped) {
    struct Case {
        int32_t fR, fT, wantR, wantT;
    };
    // Since the numbers are stored one higher, 2046 becomes 2047 and fills eleven bits, while 2047
    // would become 2048 and leave only zeros in them. For ticks the limit is 62, stored as 63 in
    // six bits.
    const Case cases[] = {
        {2047, 5, 2046, 5},    // would wrap to -1
        {100000, 5, 2046, 5},  //
        {-2, -2, -1, -1},      // the default tile's marks
        {10, 63, 10, 62},      // would wrap to -1
        {10, 1000, 10, 62},    //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fR) + ":" + std::to_string(c.fT));
        HexTile tile = knownTile();
        tile.fR = c.fR;
        tile.fT = c.fT;
        const HexTile back = TileStore::decodeHextileFromBytes(TileStore::encodeHextile(tile), 3, 4);
        EXPECT_EQ(back.fR, c.wantR);
        EXPECT_EQ(back.fT, c.wantT);
        // Neighbouring fields are compared as well, because an oversized number that was not
        // limited could spill its upper bits into them.
        EXPECT_EQ(back.t, tile.t);
        EXPECT_EQ(back.gR, tile.gR);
    }
}

TEST(TileCode, CodesWithoutAMemberAreRejected) {
    const uint32_t valid = 0xF10C5A6Du;
    struct Case {
        const char* what;
        uint32_t code;
    };
    // Each case clears one field of a valid code and sets a value that has no member, so nothing
    // else can cause the refusal. Humidity 7 needs no clearing because it sets all three bits.
    // Global resource 14 lies right beside 15, which is accepted as none.
    const Case cases[] = {
        {"terrain 3", (valid & ~3u) | 3u},
        {"humidity 5", (valid & ~(7u << 2)) | (5u << 2)},
        {"humidity 7", valid | (7u << 2)},
        {"global resource 6", (valid & ~(0xFu << 24)) | (6u << 24)},
        {"global resource 14", (valid & ~(0xFu << 24)) | (14u << 24)},
        {"local resource 3", (valid & ~(0xFu << 28)) | (3u << 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(TileStore::decodeHextileFromBytes(static_cast<int32_t>(c.code), 0, 0),
                     TileStore::FormatError);
    }
}

TEST(TileStoreFile, LayoutIsLittleEndian) {
    TileStore store = TileStore::getNew();
    EXPECT_EQ(store.cumulatedTillRound, -1);
    store.cumulatedTillRound = 9;
    store.tiles.insert({3, 4}, knownTile());
    // Round 9, count 1, x 3 and y 4 as 16-bit numbers, then the code 0xF10C5A6D with its lowest
    // byte first. Existing files depend on this layout, so a change here makes them unreadable.
    EXPECT_EQ(hexBytes(fileBytes(store)), "09 00 00 00 01 00 00 00 03 00 04 00 6D 5A 0C F1");
}

TEST(TileStoreFile, WriteAndReadBackGiveTheSameStore) {
    TileStore store;
    store.cumulatedTillRound = 41;
    // Every representable corner, on positions up to the largest the file can hold.
    int32_t k = 0;
    for (int32_t fR : {-1, 0, 255, 256, 2046})
        for (int32_t fT : {-1, 0, 62})
            for (int t = 0; t <= 2; ++t) {
                // Each of the 45 tiles gets its own y, k itself or 32767 for the first, so no two
                // keys collide and every insert adds a tile.
                const Int2D p{k * 97 % 32768, k == 0 ? 32767 : k};
                store.tiles.insert(
                    p, makeTile(p, static_cast<HexTerrain>(t), HexHumidity::JUNGLE, k % 2, fR, fT, k % 3 == 0,
                                k % 4 ? std::optional(GlobalResource::CROWN) : std::nullopt,
                                k % 5 ? std::optional(LocalResource::FOOD) : std::nullopt));
                ++k;
            }
    const TileStore back = readFile(fileBytes(store));
    EXPECT_EQ(back.cumulatedTillRound, 41);
    // ASSERT, because the loop below walks only the written tiles and would not notice extra ones
    // in the store that was read.
    ASSERT_EQ(back.tiles.size(), store.tiles.size());
    for (const auto& [p, tile] : store.tiles) {
        const auto read = back.tiles.tryGet(p);
        ASSERT_TRUE(read) << p.toString();
        EXPECT_EQ(*read, tile);
    }
    // The empty store too.
    const TileStore empty = readFile(fileBytes(TileStore::getNew()));
    EXPECT_EQ(empty.cumulatedTillRound, -1);
    EXPECT_TRUE(empty.tiles.empty());
}

TEST(TileStoreFile, DamagedFilesFailTheReadAndLeaveTheStoreEmpty) {
    // The count is signed and set freely, so a case can announce more records than follow, or
    // fewer than none.
    auto header = [](int32_t round, int32_t n) {
        std::string s;
        le32(s, static_cast<uint32_t>(round));
        le32(s, static_cast<uint32_t>(n));
        return s;
    };
    auto record = [](int16_t x, int16_t y, uint32_t code) {
        std::string s;
        le16(s, static_cast<uint16_t>(x));
        le16(s, static_cast<uint16_t>(y));
        le32(s, code);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The repeated position carries a different code the second time, so it is the position that
    // gets refused and not an identical record. Cuts fall inside the header, after 6 of its 8
    // bytes, and inside a record, after 5 of 8.
    const Case cases[] = {
        {"empty", ""},
        {"header cut", header(3, 1).substr(0, 6)},
        {"record cut", header(3, 2) + record(1, 1, 0) + record(2, 2, 0).substr(0, 5)},
        {"position twice", header(3, 2) + record(5, 6, 0) + record(5, 6, 0xF10C5A6Du)},
        {"position twice, far apart",
         header(3, 3) + record(5, 6, 0) + record(30000, 30000, 0) + record(5, 6, 0xF10C5A6Du)},
        {"negative count", header(3, -1)},
        {"huge count", header(3, 0x7FFFFFFF) + record(1, 1, 0)},
        {"negative position", header(3, 1) + record(-1, 4, 0)},
        {"terrain 3", header(3, 1) + record(1, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TileStore store;
        // The store starts with a round and a tile of its own; otherwise the checks after the
        // failed read would pass without anything having been cleared.
        store.cumulatedTillRound = 5;
        store.tiles.insert({9, 9}, knownTile({9, 9}));
        BinaryReader reader(c.bytes);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_ANY_THROW(store.readFromBinary(reader));
        // A count of 0x7FFFFFFF stands for about 17 GB of records. The time limit catches a reader
        // that reserves or loops for the announced count before looking at how much data there is.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_TRUE(store.tiles.empty());
        EXPECT_EQ(store.cumulatedTillRound, -1);
    }
}

TEST(TileStoreFile, DiskReadOfADamagedFileIsNoneAndAMissingOneToo) {
    // The process id in the name keeps test processes running side by side out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tilestore_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "cachedMinimapTiles.bin").string();

    // Nothing has been written to the path yet, so this is the missing file.
    EXPECT_FALSE((DiskUtils::readBinary<TileStore>(path)));

    TileStore store;
    store.cumulatedTillRound = 2;
    store.tiles.insert({1, 2}, knownTile({1, 2}));
    store.tiles.insert({2, 2}, knownTile({2, 2}));
    DiskUtils::writeBinary<TileStore>(store, path);
    auto back = DiskUtils::readBinary<TileStore>(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tiles.size(), 2u);

    // The same position twice: damaged, read as none (the loader then starts from an empty store).
    std::string bytes = fileBytes(store);
    // The header takes 8 bytes and each record 8, so the first position lies at offset 8 and the
    // second at 16. Copying four bytes turns (2, 2) into a second (1, 2) and leaves both codes
    // valid.
    std::memcpy(bytes.data() + 16, bytes.data() + 8, 4);
    {
        // The block closes the stream, which puts the bytes on disk before the file is read again.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    EXPECT_FALSE((DiskUtils::readBinary<TileStore>(path)));
    std::filesystem::remove_all(dir);
}

TEST(TileStorePartial, ReadsRoundsTicksAndTilesBigEndian) {
    std::string s;
    be32(s, 2);   // rounds
    be32(s, 17);  // round 17
    be32(s, 2);   // ticks
    be32(s, 1);   // tick 0: one tile
    be16(s, 3);
    be16(s, 4);
    s += std::string("\xF1\x0C\x5A\x6D", 4);
    be32(s, 0);   // tick 1: none
    be32(s, 18);  // round 18
    be32(s, 0);   // no ticks
    const auto partial = readAnswer(s);
    ASSERT_EQ(partial.tilesPerRoundAndTick.size(), 2u);
    const auto& [round, ticks] = partial.tilesPerRoundAndTick[0];
    EXPECT_EQ(round, 17);
    ASSERT_EQ(ticks.size(), 2u);
    ASSERT_EQ(ticks[0].size(), 1u);
    EXPECT_EQ(ticks[0][0], knownTile());
    // A tick without tiles keeps its place as an empty entry, because a tick is known only by its
    // index in the list.
    EXPECT_TRUE(ticks[1].empty());
    EXPECT_EQ(partial.tilesPerRoundAndTick[1].first, 18);
    EXPECT_TRUE(partial.tilesPerRoundAndTick[1].second.empty());

    std::string none;
    // Zero rounds is a valid answer of four bytes, unlike input with no bytes at all, which has to
    // fail.
    be32(none, 0);
    EXPECT_TRUE(readAnswer(none).tilesPerRoundAndTick.empty());

    std::ostringstream sink;
    BinaryWriter writer(sink);
    // The answer format is only ever read; writing one is a programming error and reported as
    // logic_error, not as a format error.
    EXPECT_THROW(partial.writeToBinary(writer), std::logic_error);
}

TEST(TileStorePartial, DamagedAnswersFailWithoutLargeAllocations) {
    // Appends any single count, so the cases also use it for the number of tiles in a tick.
    auto rounds = [](uint32_t r) {
        std::string s;
        be32(s, r);
        return s;
    };
    auto roundHead = [](uint32_t round, uint32_t ticks) {
        std::string s;
        be32(s, round);
        be32(s, ticks);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each level of counts is tried with a negative and a huge number or a cut. Strings with zero
    // bytes are built with an explicit length, since a plain literal would end at the first zero.
    const Case cases[] = {
        {"empty", ""},
        {"negative rounds", rounds(0xFFFFFFFFu)},
        {"huge rounds", rounds(0x7FFFFFFFu) + roundHead(1, 0)},
        {"negative ticks", rounds(1) + roundHead(1, 0x80000000u)},
        {"huge ticks", rounds(1) + roundHead(1, 0x7FFFFFFFu) + rounds(0)},
        {"huge tiles", rounds(1) + roundHead(1, 1) + rounds(0x7FFFFFFFu) + std::string(8, '\0')},
        {"tile cut", rounds(1) + roundHead(1, 1) + rounds(1) + std::string(7, '\0')},
        {"negative position",
         rounds(1) + roundHead(1, 1) + rounds(1) + std::string("\xFF\xFF\x00\x01\x00\x00\x00\x00", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_ANY_THROW(readAnswer(c.bytes));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(TileStoreMap, MapOperationsInInsertionOrderWhateverTheIndex) {
    // Hexes in one block (grid index), and hexes spread so far that the index switches to hashing.
    struct Case {
        const char* what;
        std::vector<Int2D> keys;
    };
    std::vector<Int2D> block, spread, grown;
    // 7 and 30 share no factor, so (x * 7) % 30 visits every column of a row exactly once but out
    // of order: 0, 7, 14, 21, 28, 5 and so on.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) block.push_back({(x * 7) % 30 + 100, y + 200});
    // 7919 is odd and so shares no factor with 32768, which makes the 300 x values distinct and
    // the keys unique. The products stay far below the limit of int32_t.
    for (int32_t k = 0; k < 300; ++k) spread.push_back({(k * 7919) % 32768, (k * 104729) % 32768});
    for (int32_t k = 0; k < 400; ++k)
        grown.push_back({k % 20 - (k / 20) * 3 + 60, k / 20 * 5});  // widens to the left
    const Case cases[] = {{"block", block}, {"spread", spread}, {"grown", grown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TileStore::TileMap map;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            HexTile tile = knownTile(c.keys[k]);
            // Marks each tile with its insertion number, kept below 60 so that it fits the tick
            // field without being limited.
            tile.fT = static_cast<int32_t>(k % 60);
            ASSERT_TRUE(map.insert(c.keys[k], tile)) << c.keys[k].toString();
        }
        ASSERT_EQ(map.size(), c.keys.size());
        EXPECT_EQ(map.keys(), c.keys);
        // A second insert under a held key returns false. The loop below then finds the old tick
        // marks, which shows that the refused tile, with its tick of 5, replaced nothing.
        for (const auto& key : c.keys) EXPECT_FALSE(map.insert(key, knownTile(key)));
        size_t k = 0;
        for (const auto& [p, tile] : map) {
            EXPECT_EQ(p, c.keys[k]);
            EXPECT_EQ(tile.p, p);
            EXPECT_EQ(tile.fT, static_cast<int32_t>(k % 60));
            ++k;
        }
        // Looking up a position that can never be a key is an ordinary miss here, whereas
        // inserting one throws.
        EXPECT_FALSE(map.tryGet({-5, -5}));
        EXPECT_FALSE(map.contains({31000, 5}));
        EXPECT_THROW(map.at({31000, 5}), std::out_of_range);

        // Replacing keeps the place; a copy is independent.
        const TileStore::TileMap copy = map;
        HexTile changed = knownTile(c.keys[3]);
        changed.t = HexTerrain::MOUNTAIN;
        map.insert_or_assign(c.keys[3], changed);
        EXPECT_EQ(map.at(c.keys[3]).t, HexTerrain::MOUNTAIN);
        EXPECT_EQ(map.keys()[3], c.keys[3]);
        EXPECT_EQ(copy.at(c.keys[3]).t, HexTerrain::LAND);
        EXPECT_EQ(map.size(), c.keys.size());
    }
}

TEST(TileStoreMap, StoresWhatTheCodeHoldsAndSearchesValues) {
    TileStore::TileMap map;
    HexTile far = knownTile({1, 1});
    far.fR = 5000;  // reported and clamped, as the file would hold it
    map.insert({1, 1}, far);
    HexTile elsewhere = knownTile({9, 9});
    elsewhere.p = {2, 2};  // a tile is stored under its key
    map.insert({9, 9}, elsewhere);
    EXPECT_EQ(map.at({1, 1}).fR, TileStore::MAX_FULL_VISION_ROUND);
    EXPECT_EQ(map.at({9, 9}).p, (Int2D{9, 9}));

    HexTile water = knownTile({3, 3});
    water.t = HexTerrain::WATER;
    map.insert({3, 3}, water);
    EXPECT_EQ(map.Find([](const HexTile& t) { return t.t == HexTerrain::WATER; }).p, (Int2D{3, 3}));
    EXPECT_EQ(map.FindAll([](const HexTile& t) { return t.t == HexTerrain::LAND; }).size(), 2u);
    EXPECT_FALSE(map.Exists([](const HexTile& t) { return t.t == HexTerrain::MOUNTAIN; }));
    // Without a match, Find returns a default tile, so a caller cannot tell a miss from the result
    // alone unless it knows that tile.
    EXPECT_EQ(map.Find([](const HexTile&) { return false; }), HexTile{});

    // Keys are positions the file and the answer can carry.
    for (const Int2D outside : {Int2D{-1, 3}, Int2D{3, -1}, Int2D{32768, 0}, Int2D{0, 32768}}) {
        SCOPED_TRACE(outside.toString());
        EXPECT_THROW(map.insert(outside, knownTile(outside)), std::out_of_range);
        EXPECT_THROW(map.insert_or_assign(outside, knownTile(outside)), std::out_of_range);
    }
    // The refused inserts must leave no trace: still the three tiles from above.
    EXPECT_EQ(map.size(), 3u);
    EXPECT_TRUE(map.insert({32767, 32767}, knownTile({32767, 32767})));

    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(map.contains({1, 1}));
}

namespace {

// Coordinates are signed so that a test can place a negative one in the bytes.
struct Record {
    int16_t x, y;
    uint32_t code;
};

// The count always matches the records, so a read that fails on this input fails because of a
// record's content.
std::string fileWith(const std::vector<Record>& records, int32_t round = 7) {
    std::string s;
    le32(s, static_cast<uint32_t>(round));
    le32(s, static_cast<uint32_t>(records.size()));
    for (const auto& r : records) {
        le16(s, static_cast<uint16_t>(r.x));
        le16(s, static_cast<uint16_t>(r.y));
        le32(s, r.code);
    }
    return s;
}

// Builds an answer with exactly one round; the outer list is its ticks, and an empty inner list
// writes a count of 0.
std::string answerWith(const std::vector<std::vector<Record>>& ticks, int32_t round = 7) {
    std::string s;
    be32(s, 1);
    be32(s, static_cast<uint32_t>(round));
    be32(s, static_cast<uint32_t>(ticks.size()));
    for (const auto& tick : ticks) {
        be32(s, static_cast<uint32_t>(tick.size()));
        for (const auto& r : tick) {
            be16(s, static_cast<uint16_t>(r.x));
            be16(s, static_cast<uint16_t>(r.y));
            be32(s, r.code);
        }
    }
    return s;
}

// A valid code that differs from tile to tile in every field.
uint32_t mixedCode(size_t k) {
    // One step past the last member stands for none, 6 for global and 3 for local resources. For k
    // = 6 that gives no global resource, local resource 2, terrain 0, humidity 1, and 5 for both
    // fR and fT.
    const int g = static_cast<int>(k % 7), l = static_cast<int>(k % 4);
    return static_cast<uint32_t>(TileStore::encodeHextile(
        makeTile({0, 0}, static_cast<HexTerrain>(k % 3), static_cast<HexHumidity>(k % 5), k % 2,
                 static_cast<int32_t>(k % 2048) - 1, static_cast<int32_t>(k % 64) - 1, k % 3 == 1,
                 g == 6 ? std::nullopt : std::optional(static_cast<GlobalResource>(g)),
                 l == 3 ? std::nullopt : std::optional(static_cast<LocalResource>(l)))));
}

// The code follows from the index and not from the position, so tiles that end up in the wrong
// place are noticed, and a repeated position usually brings another code.
std::vector<Record> recordsAt(const std::vector<Int2D>& positions) {
    std::vector<Record> records;
    for (size_t k = 0; k < positions.size(); ++k)
        records.push_back(
            {static_cast<int16_t>(positions[k].x), static_cast<int16_t>(positions[k].y), mixedCode(k)});
    return records;
}

TileStore readStream(const std::string& bytes) {
    std::istringstream in(bytes);
    BinaryReader reader(in);
    TileStore store;
    store.readFromBinary(reader);
    return store;
}

}  // namespace

TEST(TileStoreFile, EveryOrderOfTheTilesReadsToTheSameMap) {
    // Rows of 37 (not a multiple of four) with one row missing, in the orders a file can hold them.
    std::vector<Int2D> rows;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 3; x < 40; ++x)
            if (y != 7) rows.push_back({x, y});
    // A fixed seed repeats the same order on every run with one standard library; the result of
    // std::shuffle may differ between libraries.
    std::mt19937 rng(7);
    auto shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    auto ring = shuffled;
    // Sorts by distance from (20, 10); the stable sort keeps the shuffled order among hexes
    // equally far away, so each ring is itself unordered.
    std::stable_sort(ring.begin(), ring.end(), [](Int2D a, Int2D b) {
        return Utils::oddr_distance(a, {20, 10}) < Utils::oddr_distance(b, {20, 10});
    });
    auto brokenMidway = rows;
    // Eight full rows make 296 tiles, so the order breaks at the fifth tile of the ninth row and
    // not at a row's end.
    std::shuffle(brokenMidway.begin() + 300, brokenMidway.end(), rng);
    auto rightToLeft = rows;
    std::sort(rightToLeft.begin(), rightToLeft.end(),
              [](Int2D a, Int2D b) { return a.y != b.y ? a.y < b.y : a.x > b.x; });
    std::vector<Int2D> oneRow;
    for (int32_t x = 0; x < 101; ++x) oneRow.push_back({x, 5});
    struct Case {
        const char* what;
        std::vector<Int2D> positions;
    };
    const Case cases[] = {{"row order", rows},
                          {"ring order", ring},
                          {"shuffled", shuffled},
                          {"row order, then shuffled", brokenMidway},
                          {"right to left", rightToLeft},
                          {"one row", oneRow}};
    for (const auto& c : cases) {
        const std::string bytes = fileWith(recordsAt(c.positions));
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stream ? ", from a stream" : ", from memory"));
            const TileStore store = stream ? readStream(bytes) : readFile(bytes);
            EXPECT_EQ(store.cumulatedTillRound, 7);
            // Insertion order is file order, and this is also what makes the bytes written back
            // equal to the input.
            EXPECT_EQ(store.tiles.keys(), c.positions);
            EXPECT_EQ(fileBytes(store), bytes);
            // Every hex in and around the rectangle is found exactly when the file holds it.
            const std::set<Int2D> held(c.positions.begin(), c.positions.end());
            // The margin reaches negative positions and both ends of the 101-wide row, where a
            // wrong bound in the index would find a neighbour's tile.
            for (int32_t y = -2; y < 23; ++y)
                for (int32_t x = -2; x < 103; ++x) {
                    const auto tile = store.tiles.tryGet({x, y});
                    ASSERT_EQ(tile.has_value(), held.count({x, y}) == 1) << Int2D(x, y).toString();
                    if (tile) {
                        EXPECT_EQ(tile->p, (Int2D{x, y}));
                    }
                }
        }
    }
}

TEST(TileStoreFile, APositionTwiceFailsTheReadInEveryOrder) {
    std::vector<Int2D> rows;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 16; ++x) rows.push_back({x, y});
    auto shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    // Takes the list by value, so the caller's order stays unchanged for the next case.
    auto with = [](std::vector<Int2D> positions, size_t at, Int2D p) {
        positions.insert(positions.begin() + static_cast<std::ptrdiff_t>(at), p);
        return positions;
    };
    auto appended = [](std::vector<Int2D> positions, std::vector<Int2D> more) {
        positions.insert(positions.end(), more.begin(), more.end());
        return positions;
    };
    struct Case {
        const char* what;
        std::vector<Int2D> positions;
    };
    // A row holds x from 0 to 15, so 20 to 23 in row 4 are new, while 2 to 5 in row 9 repeat tiles
    // already read. Prepending shuffled[150] moves its twin to index 151.
    const Case cases[] = {
        {"right after itself", with(rows, 41, rows[40])},
        {"after the rows", appended(rows, {{5, 3}})},
        {"four side by side over one already read",
         appended(shuffled, {{20, 4}, {21, 4}, {22, 4}, {23, 4}, {2, 9}, {3, 9}, {4, 9}, {5, 9}})},
        {"both out of order", with(shuffled, 100, shuffled[17])},
        {"in the rows, then again out of order", with(shuffled, 0, shuffled[150])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TileStore store;
        const std::string bytes = fileWith(recordsAt(c.positions));
        BinaryReader reader(bytes);
        EXPECT_THROW(store.readFromBinary(reader), TileStore::FormatError);
        EXPECT_TRUE(store.tiles.empty());
    }
}

TEST(TileStoreFile, EveryCodeFieldIsCheckedWhereverTheTileLies) {
    // Every terrain, humidity and resource value, each at one of nine places (eight checked
    // together, one alone), in the file and in the answer; the boundary codes at every place.
    auto valid = [](uint32_t c) {
        const uint32_t t = c & 3, h = (c >> 2) & 7, g = (c >> 24) & 15, l = c >> 28;
        return t <= 2 && h <= 4 && (g < 6 || g == 15) && (l < 3 || l == 15);
    };
    std::vector<std::pair<uint32_t, size_t>> placed;
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t h = 0; h < 8; ++h)
            for (uint32_t g = 0; g < 16; ++g)
                for (uint32_t l = 0; l < 16; ++l) {
                    // The constant has no bits in 0-4 or 24-31, so it cannot disturb the four
                    // fields under test.
                    const uint32_t code = t | h << 2 | g << 24 | l << 28 | 0x00AB5A40u;  // other bits set too
                    placed.emplace_back(code, placed.size() % 9);
                }
    // The first four codes hold the highest allowed values and are valid; each of the other four
    // goes one step too far in a single field: local 3, global 6, terrain 3, humidity 5.
    for (const uint32_t code : {0x20000012u, 0x25000012u, 0xFF000012u, 0xF5000010u, 0x30000012u, 0x26000012u,
                                0x20000013u, 0x20000014u})
        for (size_t at = 0; at < 9; ++at) placed.emplace_back(code, at);
    size_t refused = 0;
    for (const auto& [code, at] : placed) {
        std::vector<Record> records =
            recordsAt({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}});
        // The other eight tiles keep valid codes, so the outcome depends on this one alone.
        records[at].code = code;
        SCOPED_TRACE(testing::Message() << std::hex << code << " at " << at);
        const std::string fileBytes = fileWith(records), answerBytes = answerWith({records});
        TileStore store;
        BinaryReader file(fileBytes);
        TileStore::Partial partial;
        BinaryReader answer(answerBytes);
        if (valid(code)) {
            EXPECT_NO_THROW(store.readFromBinary(file));
            EXPECT_NO_THROW(partial.readFromBinary(answer));
        } else {
            EXPECT_THROW(store.readFromBinary(file), TileStore::FormatError);
            EXPECT_THROW(partial.readFromBinary(answer), TileStore::FormatError);
            ++refused;
        }
    }
    // 8192 combinations less the 420 valid ones, plus 4 * 9 = 36 wrong boundary codes, make 7808.
    EXPECT_EQ(refused, 8192u - 3 * 5 * 7 * 4 + 4 * 9);  // the sweep, then the four wrong boundary codes
}

TEST(TileStoreFile, AStreamReadsLikeMemoryPastItsBuffer) {
    // 40,000 tiles: the first part lies in the reader's buffer, the rest is read straight from the
    // stream in pieces.
    std::vector<Int2D> positions;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) positions.push_back({x, y});
    const std::vector<Record> records = recordsAt(positions);
    const std::string bytes = fileWith(records);
    EXPECT_EQ(fileBytes(readStream(bytes)), bytes);

    std::vector<Record> damaged = records;
    damaged[30'000].code |= 3;  // terrain 3
    EXPECT_THROW(readStream(fileWith(damaged)), TileStore::FormatError);
    // Starts again from the intact records so that the negative position is the only damage.
    damaged = records;
    damaged[39'999].x = -1;
    EXPECT_THROW(readStream(fileWith(damaged)), TileStore::FormatError);
    // The first cut lies three bytes into a tile, the second exactly between two tiles, one short
    // of the count. Both must be reported as missing data and not as a format error.
    for (const size_t cut : {size_t{8 + 8 * 20'000 + 3}, size_t{8 + 8 * 39'999}})
        EXPECT_THROW(readStream(bytes.substr(0, cut)), BinaryReader::EndOfData) << cut;
}

TEST(TileStorePartial, TicksReadInOnePieceHoldEveryTileAsItsCodeSays) {
    std::mt19937 rng(11);
    std::vector<std::vector<Record>> ticks;
    size_t k = 0;
    // Sizes just below, at and above four and eight, besides an empty and a long tick, so that
    // tiles left over after full groups are covered too.
    for (const size_t n : {0, 1, 3, 4, 5, 8, 9, 100}) {
        std::vector<Record> tick;
        // k runs on across the ticks, so it ends as the total of 130 that tileCount is compared
        // with.
        for (size_t i = 0; i < n; ++i, ++k)
            tick.push_back({static_cast<int16_t>(rng() % 32768), static_cast<int16_t>(rng() % 32768),
                            mixedCode(k * 7919)});
        ticks.push_back(tick);
    }
    const auto partial = readAnswer(answerWith(ticks, 12));
    ASSERT_EQ(partial.tilesPerRoundAndTick.size(), 1u);
    EXPECT_EQ(partial.tilesPerRoundAndTick[0].first, 12);
    const auto& read = partial.tilesPerRoundAndTick[0].second;
    ASSERT_EQ(read.size(), ticks.size());
    EXPECT_EQ(partial.tileCount(), k);
    for (size_t t = 0; t < ticks.size(); ++t) {
        ASSERT_EQ(read[t].size(), ticks[t].size());
        size_t i = 0;
        for (const HexTile& tile : read[t]) {
            const Record& r = ticks[t][i++];
            // The tick read as a whole is held against the decoder for single codes, so both ways
            // of reading must agree.
            EXPECT_EQ(tile, TileStore::decodeHextileFromBytes(static_cast<int32_t>(r.code), r.x, r.y));
        }
    }
    EXPECT_THROW(read[1].at(1), std::out_of_range);
}

TEST(TileStorePartial, TheWholeAnswerIsCheckedAndTheFirstFaultNamed) {
    std::vector<std::vector<Record>> ticks = {
        recordsAt({{1, 1}, {2, 2}}),
        recordsAt({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}})};
    struct Case {
        const char* what;
        size_t tick, at;
        Record record;
        const char* message;
    };
    // Messages show the code as an unsigned decimal: 0xFF000003 is 4278190083. In 6--6 the first
    // dash separates the coordinates and the second is the sign of y.
    const Case cases[] = {
        {"terrain 3 in the last tick", 1, 8, {9, 9, 0xFF000003u}, "tile code 4278190083 out of range"},
        {"local resource 3 among eight", 1, 2, {3, 3, 0x3F000000u}, "tile code 1056964608 out of range"},
        {"a negative position among eight", 1, 5, {6, -6, 0xFF000000u}, "tile position 6--6 outside the map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = ticks;
        damaged[c.tick][c.at] = c.record;
        try {
            (void)readAnswer(answerWith(damaged));
            // Reached only if nothing was thrown; without it such a case would pass silently.
            ADD_FAILURE() << "read";
        } catch (const TileStore::FormatError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
