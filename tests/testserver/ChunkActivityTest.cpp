/*
 * Checks the chunk activity that the test server derives from a generated world, first in process
 * and then over HTTPS. The in-process tests convert each chunk's round with the client's own
 * ActivityRound code and compare what the rounds add up to with the world's player records. The
 * fixture starts the local servers and asks "getChunkActivity" for the capital's chunk, with the
 * chunk in Item1 and the first and last round in Item2 and Item3. An answer is text with one JSON
 * record per line, one line for a round.
 */
#include "testserver/ChunkActivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"
#include "core/net/MyHTTPClient.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ReportLog.h"
#include "testserver/LocalServers.h"

namespace {

using json = nlohmann::json;
using testserver::ChunkActivity;

constexpr int64_t ME = 1'000;

// Every chunk's round of the generated world, as the client converts it.
struct WholeMap {
    explicit WholeMap(const testserver::WorldGenerator& world) {
        const ChunkActivity activity(world, ME);
        // A chunk that roundByChunk leaves out of a round gets no entry here, so the loops over
        // the map meet just the chunks that were returned.
        for (const auto& r : world.rounds())
            for (auto& [chunk, wedge] : activity.roundByChunk(r.round))
                lines[{r.round, chunk.first, chunk.second}] = std::move(wedge);
    }
    std::map<std::tuple<int32_t, int32_t, int32_t>, json> lines;  // (round, chunk x, chunk y)
};

TEST(ChunkActivity, EveryChunkRoundConvertsCleanlyAndTellsAConsistentStory) {
    const testserver::WorldGenerator world(testserver::WorldRecipe{});
    const WholeMap map(world);
    // Declared before the first conversion, so that a problem reported by any of them is still
    // there for the check after the loop.
    ReportLog reports;
    std::map<int64_t, std::set<std::pair<int32_t, int32_t>>> chunksOfId;  // id: chunks it ever stood in
    std::map<int32_t, int> kills;                                         // round: killed entities
    std::set<std::string> claimed;
    size_t borderMoves = 0;
    for (const auto& [key, wedgeJson] : map.lines) {
        const auto [round, cx, cy] = key;
        SCOPED_TRACE(std::to_string(round) + " " + std::to_string(cx) + "-" + std::to_string(cy));
        auto wedge = ActivityRound::ActivityRoundWedge::fromJson(wedgeJson, jsonread::Path{});
        // Round numbers start at 1 and the vector at 0: round 1 is rounds()[0]. A missing tick
        // count fails too, as an empty optional never equals a filled one.
        ASSERT_EQ(wedge.tickCount(),
                  std::optional<size_t>(world.rounds()[static_cast<size_t>(round - 1)].ticks.size()));
        for (const auto& tick : wedge.actionticks)
            for (const auto& a : tick) {
                if (a->k) ++kills[round];
                // A move whose other half stands in another chunk.
                if (a->aT == EntityAction::ActionType::MOVE && !a->s && !isInChunk({cx, cy}, a->c->p))
                    ++borderMoves;
            }
        ActivityRound converted = wedge.toActivityRound(Int2D{cx, cy});
        // The sets gather over all rounds and ticks, so an entity that crosses a border in any
        // round ends up with more than one chunk.
        for (const auto& tick : converted.entityticks)
            for (const auto& [id, e] : tick) chunksOfId[id].insert({cx, cy});
        for (const auto& tick : converted.claimedbyticks)
            for (const auto& [hex, owner] : tick) {
                EXPECT_EQ(owner, ME);
                claimed.insert(hex.toText());
            }
    }
    // The message after << is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(reports.texts().empty()) << reports.texts().front();
    // A round without a kill has no key; operator[] then gives 0 and the check fails as it should.
    for (const auto& r : world.rounds()) EXPECT_EQ(kills[r.round], 1) << "round " << r.round;
    // Proves that the generated world has moves across a border at all; without them the
    // conversions above would not have covered that case.
    EXPECT_GT(borderMoves, 0u);
    EXPECT_EQ(chunksOfId[ChunkActivity::BORDER_WALKER].size(), 2u);
    // One direction only: each field of the own cities must have been claimed in some round, while
    // further claimed fields are no failure.
    const json own = world.ownRecord(ME, 0);
    for (const auto& city : own["cities"])
        for (const auto& field : city["cF"]) EXPECT_TRUE(claimed.count(field.get<std::string>())) << field;
}

TEST(ChunkActivity, TheNewestRoundEndsWhereThePlayerRecordsStand) {
    const testserver::WorldGenerator world(testserver::WorldRecipe{});
    const ChunkActivity activity(world, ME);
    const auto& newest = world.rounds().back();
    std::map<int64_t, std::string> at;
    // Ticks count from 0, so the last one is size - 1: with 10 ticks it is tick 9.
    for (const auto& e : activity.entitiesAt(newest.round, static_cast<int32_t>(newest.ticks.size()) - 1))
        at[e["i"].get<int64_t>()] = e["p"];
    const json own = world.ownRecord(ME, 0);
    for (const auto& u : own["units"]) EXPECT_EQ(at[u["Item1"]], u["Item2"]) << u;
    for (const auto& player : world.otherPlayers())
        for (const auto& u : player["units"]) EXPECT_EQ(at[u["Item1"]], u["Item2"]) << u;
    // And it is the same text every time.
    EXPECT_EQ(activity.answer(0, 0, 1, newest.round), ChunkActivity(world, ME).answer(0, 0, 1, newest.round));
}

// The local servers and a client of their world server's route; `chunk` is the capital's.
class ChunkActivityRoute : public testing::Test {
protected:
    static MyHTTPClient::Options trusting(testserver::LocalServers& servers) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        return o;
    }
    // Chunks are 10 fields wide and the division drops the rest: a capital at (37, 52) gives
    // "3-5".
    static std::string capitalChunk(testserver::LocalServers& servers) {
        const auto [capX, capY] = servers.worldState().world().myCityPositions().front();
        return std::to_string(capX / 10) + "-" + std::to_string(capY / 10);
    }

    // Must stay the first member: client and chunk are initialised from it in declaration order,
    // and it is destroyed after them.
    testserver::LocalServers servers;
    MyHTTPClient client{"https://127.0.0.1:" + std::to_string(servers.worldServer().port()) + "/api/",
                        trusting(servers)};
    const std::string chunk = capitalChunk(servers);
};

TEST_F(ChunkActivityRoute, ThreadedRecordsBodiesAndFailsOnPurpose) {
    const std::string body = json{{"Item1", chunk}, {"Item2", 1}, {"Item3", 6}}.dump();

    const auto plain = client.request("getChunkActivity", body);
    ASSERT_EQ(plain.responseCode, 200);
    // Newlines separate the records and none follows the last, so counting starts at 1: six rounds
    // have five newlines.
    size_t lines = 1;
    for (char c : *plain.text) lines += c == '\n';
    EXPECT_EQ(lines, 6u);  // the capital's chunk has something in every round
    EXPECT_EQ(client.request("getChunkActivity", json{{"Item1", 5}}.dump()).responseCode, 400);
    // A span without any activity is answered with empty text, not with an error or a missing
    // text.
    EXPECT_EQ(
        client.request("getChunkActivity", json{{"Item1", "0-0"}, {"Item2", 50}, {"Item3", 60}}.dump()).text,
        std::optional<std::string>(""));

    using Fault = testserver::WorldStateRoutes::ActivityFault;
    // With a single record find returns npos and substr takes the whole text.
    auto firstLine = [](const WebanswerSmall& a) {
        return json::parse(a.text->substr(0, a.text->find('\n')));
    };
    servers.worldState().setActivityFault(Fault::UNKNOWN_ROUND_LINE);
    EXPECT_EQ(firstLine(client.request("getChunkActivity", body))["Item2"]["Item1"], 56);
    // The request starts at round 3, yet the first record is one of round 2.
    servers.worldState().setActivityFault(Fault::OUTSIDE_SPAN_LINE);
    const std::string later = json{{"Item1", chunk}, {"Item2", 3}, {"Item3", 6}}.dump();
    EXPECT_EQ(firstLine(client.request("getChunkActivity", later))["Item2"]["Item1"], 2);
    servers.worldState().setActivityFault(Fault::SHORT_RECORD);
    const auto first = firstLine(client.request("getChunkActivity", body));
    EXPECT_EQ(first["Item2"]["Item2"]["entityticks"].size() + 1,
              servers.worldState().world().rounds()[0].ticks.size());
    servers.worldState().setActivityFault(Fault::NONE);

    const auto recorded = servers.worldServer().requests("getChunkActivity");
    // Three requests above the faults and one for each of the three faults; the one answered with
    // 400 is recorded as well.
    ASSERT_EQ(recorded.size(), 6u);
    EXPECT_EQ(recorded.front().body, body);
}

// The route keeps the rounds it made; a new round and a new standing entity are in the next answers.
TEST_F(ChunkActivityRoute, ThreadedAnswersFollowTheWorldsChanges) {
    // Reads the current round on each call, so the span grows by itself after advanceRound.
    auto ask = [&] {
        const int32_t last = servers.worldState().currentRound();
        const auto a =
            client.request("getChunkActivity", json{{"Item1", chunk}, {"Item2", 1}, {"Item3", last}}.dump());
        EXPECT_EQ(a.responseCode, 200);
        return a.text.value_or("");
    };
    const std::string before = ask();
    EXPECT_EQ(ask(), before);

    servers.worldState().advanceRound();
    const std::string afterRound = ask();
    EXPECT_EQ(std::count(afterRound.begin(), afterRound.end(), '\n'), 6);     // seven rounds
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(afterRound.rfind(before.substr(0, before.find('\n')), 0), 0u);  // the first round as it was

    constexpr int64_t STANDING = 987'654;
    const auto [capX, capY] = servers.worldState().world().myCityPositions().front();
    // Stands on the capital's own field and therefore in the requested chunk; its id is then
    // looked for in the plain answer text.
    servers.worldState().addStandingEntity({{"$type", "MU"},
                                            {"i", STANDING},
                                            {"p", std::to_string(capX) + "-" + std::to_string(capY)},
                                            {"t", 3},
                                            {"o", -1},
                                            {"l", 0}});
    EXPECT_NE(ask().find(std::to_string(STANDING)), std::string::npos);
}

}  // namespace
