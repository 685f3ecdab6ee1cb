/*
 * Checks the generator behind the local test server without starting a server. Equal recipes must
 * give equal answers, impossible recipes must throw, and the binary tile delta is decoded with
 * TileStore's own reader and compared tile by tile with the rounds the generator lists. Adding a
 * round must move the current round and the delta together.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/net/BinaryReader.h"
#include "testserver/WorldGenerator.h"
#include "world/model/TileStore.h"

using testserver::WorldGenerator;
using testserver::WorldRecipe;

namespace {

TileStore::Partial readDelta(const std::string& bytes) {
    BinaryReader reader(bytes);
    TileStore::Partial delta;
    delta.readFromBinary(reader);
    return delta;
}

}  // namespace

TEST(WorldLoadGenerator, TheSameSeedGivesTheSameWorld) {
    const WorldGenerator a{WorldRecipe{}}, b{WorldRecipe{}};
    EXPECT_EQ(a.tileDelta(0), b.tileDelta(0));
    EXPECT_EQ(a.otherPlayers(), b.otherPlayers());
    EXPECT_EQ(a.ownRecord(5, 1'000), b.ownRecord(5, 1'000));
    EXPECT_EQ(a.allianceRecords(5), b.allianceRecords(5));
    EXPECT_EQ(a.ticksPerRound(), b.ticksPerRound());

    WorldRecipe other;
    // The seed is the one difference between the two recipes, so unequal bytes show that it
    // reaches the tiles.
    other.seed += 1;
    EXPECT_NE(WorldGenerator(other).tileDelta(0), a.tileDelta(0));
}

TEST(WorldLoadGenerator, RefusesSpecsThatMakeNoWorld) {
    // Spoils one field of a fresh default recipe, so a throw can only come from that field; the
    // default recipe itself is accepted by the other tests.
    auto with = [](auto change) {
        WorldRecipe s;
        change(s);
        return s;
    };
    const WorldRecipe bad[] = {
        with([](WorldRecipe& s) { s.mapSize = 90; }),      with([](WorldRecipe& s) { s.mapSize = 0; }),
        with([](WorldRecipe& s) { s.mapSize = 2'040; }),   with([](WorldRecipe& s) { s.rounds = 0; }),
        with([](WorldRecipe& s) { s.myCities = 0; }),      with([](WorldRecipe& s) { s.seenShare = 1.5; }),
        with([](WorldRecipe& s) { s.otherPlayers = -1; }),
    };
    for (const auto& s : bad) EXPECT_THROW(WorldGenerator{s}, std::invalid_argument);
}

TEST(WorldLoadGenerator, TheTileDeltaReadsAsTheClientReadsIt) {
    WorldGenerator world{WorldRecipe{}};
    const auto all = readDelta(world.tileDelta(0));
    // The sizes are asserted before indexing, since the loops read both sides with the same index.
    ASSERT_EQ(all.tilesPerRoundAndTick.size(), world.rounds().size());
    for (size_t r = 0; r < world.rounds().size(); ++r) {
        const auto& sent = world.rounds()[r];
        const auto& [round, ticks] = all.tilesPerRoundAndTick[r];
        EXPECT_EQ(round, sent.round);
        ASSERT_EQ(ticks.size(), sent.ticks.size());
        for (size_t t = 0; t < ticks.size(); ++t) {
            ASSERT_EQ(ticks[t].size(), sent.ticks[t].size());
            for (size_t i = 0; i < ticks[t].size(); ++i) {
                const HexTile& tile = ticks[t][i];
                const auto& s = sent.ticks[t][i];
                EXPECT_EQ(tile.p, (Int2D{s.x, s.y}));
                // The low two bits of the code are the terrain, so the mask leaves 0 to 3.
                EXPECT_EQ(static_cast<uint32_t>(tile.t), s.code & 3);
                // Full vision decodes to fT -1, partial to 0.
                EXPECT_EQ(tile.fT, static_cast<int32_t>((s.code >> 17) & 0x3F) - 1);
            }
        }
    }
    // Only the rounds asked for; none past the current one. A new round extends the world.
    EXPECT_EQ(readDelta(world.tileDelta(world.currentRound())).tilesPerRoundAndTick.size(), 1u);
    // One past the current round there is nothing to send, yet the answer is four zero bytes and
    // not an empty text.
    EXPECT_EQ(world.tileDelta(world.currentRound() + 1), std::string(4, '\0'));
    world.addRound();
    // The request that found nothing before now finds the new round.
    EXPECT_EQ(world.currentRound(), WorldRecipe{}.rounds + 1);
    EXPECT_EQ(readDelta(world.tileDelta(world.currentRound())).tilesPerRoundAndTick.at(0).first,
              world.currentRound());

    // The own cities stand on land.
    for (auto [x, y] : world.myCityPositions()) EXPECT_EQ(world.baseCode(x, y) & 3, 1u);
}
