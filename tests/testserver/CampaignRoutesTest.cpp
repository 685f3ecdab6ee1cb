/*
 * Checks the campaign server over real HTTPS requests, and some of its static helpers by direct
 * calls. The fixture starts the local servers with one account; a test patches that account's
 * campaignProgress to decide which levels are open, then sends requests with its token and reads
 * status and JSON. A level must be started before its rounds, and one with spawn places takes its
 * units in between. The last test swaps the simulation for a fixed result, so that a win and its
 * effect on the account can be forced.
 */
#include "testserver/CampaignRoutes.h"

#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "core/net/MyHTTPClient.h"
#include "testserver/LocalServers.h"

namespace {

using json = nlohmann::json;

// The campaign server of the local servers, as "startSingleplayer" names it.
class CampaignServerThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        // The account store is used right after this call and in the tests, so it has to be served
        // first.
        servers.serveAccountsAndWorlds(0);
        player = servers.accounts()->addAccount("Campaigner");
    }
    // Makes a client bound to the campaign server that accepts the local certificate authority.
    // With nullopt no authorisation is set, which the tests use to provoke a 401; a token that was
    // never issued takes the same path as a real one.
    std::unique_ptr<MyHTTPClient> client(std::optional<std::string> token) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        auto c = std::make_unique<MyHTTPClient>(
            "https://127.0.0.1:" + std::to_string(servers.campaignServer().port()) + "/api/", o);
        if (token) c->setAuth(token);
        return c;
    }
    testserver::LocalServers servers;
    int64_t player = 0;
};

TEST_F(CampaignServerThreaded, TheCampaignWorldPointsAtItAndItServesFiveLevels) {
    auto main = client(servers.accounts()->issueToken(player));
    MyHTTPClient::Options o;
    o.caFile = servers.caFile().string();
    // This client asks the main server, where startSingleplayer is answered, while the one called
    // main is bound to the campaign server. The answer must name the campaign server's port, which
    // ties the two together.
    MyHTTPClient account("https://127.0.0.1:" + std::to_string(servers.mainServer().port()) + "/api/", o);
    account.setAuth(servers.accounts()->issueToken(player));
    const auto single = account.request("startSingleplayer", std::nullopt);
    ASSERT_EQ(single.responseCode, 200);
    EXPECT_EQ(single.parse()["server"]["port"], servers.campaignServer().port());

    const auto config = main->request("getConfigFile", std::nullopt);
    ASSERT_EQ(config.responseCode, 200);
    EXPECT_EQ(config.parse()["campaignLevels"].size(), 5u);
    EXPECT_TRUE(config.parse().contains("unitlist")) << "the fixture's rules";
    EXPECT_EQ(client(std::nullopt)->request("getConfigFile", std::nullopt).responseCode, 401);
    EXPECT_EQ(main->request("getSettings", std::nullopt).responseCode, 200);
}

TEST_F(CampaignServerThreaded, StartsOnlyUnlockedLevelsOfWellFormedBodies) {
    // One star in all: enough for level 0, too few for level 2, which needs three.
    servers.accounts()->patchRecord(player, {{"campaignProgress", {1, 0, 0, 0, 0}}});
    auto c = client(servers.accounts()->issueToken(player));
    struct Case {
        const char* body;
        int status;
    };
    // The statuses separate two kinds of refusal. A well-formed body with a level that is locked
    // or does not exist (2, 5, -1) gets 429; a wrong type, a wrong shape or text that is not JSON
    // gets 400.
    const Case cases[] = {
        {R"({"Item1":0})", 200}, {R"({"Item1":2})", 429},  // level 2 needs 3 stars in all
        {R"({"Item1":5})", 429}, {R"({"Item1":-1})", 429}, {R"({"Item1":"0"})", 400},
        {R"([0])", 400},         {"not json", 400},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        EXPECT_EQ(c->request("v1/startCampaignLevel", std::string(k.body)).responseCode, k.status);
    }
    EXPECT_EQ(client("forged")->request("v1/startCampaignLevel", std::string(R"({"Item1":0})")).responseCode, 401);
    // Now two stars in all, and the same client sees the change without a new token: level 1
    // opens, level 3 stays locked.
    servers.accounts()->patchRecord(player, {{"campaignProgress", {1, 1, 0, 0, 0}}});
    EXPECT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":1})")).responseCode, 200);
    EXPECT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":3})")).responseCode, 429);
    // The units must come as an array, so an object is malformed and gets 400, not 429.
    EXPECT_EQ(c->request("v1/spawnCampaignUnits", std::string("{}")).responseCode, 400);
}

// The rounds of a started level are played by its simulation: a level with spawn places takes its
// army first, then fight rounds; a refused body leaves the level as it was.
TEST_F(CampaignServerThreaded, TheRoundsOfTheStartedLevelArePlayedByItsSimulation) {
    servers.accounts()->patchRecord(player, {{"campaignProgress", {1, 0, 0, 0, 0}}});
    auto c = client(servers.accounts()->issueToken(player));
    // An empty array is a well-formed round without orders, so this 429 comes from the missing
    // level and not from the body. The same body is refused again before the placement and
    // accepted after it.
    EXPECT_EQ(c->request("roundCampaignLevel", std::string("[]")).responseCode, 429) << "no level started";
    ASSERT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":1})")).responseCode, 200);
    EXPECT_EQ(c->request("roundCampaignLevel", std::string("[]")).responseCode, 429) << "placement first";
    EXPECT_EQ(
        c->request("v1/spawnCampaignUnits", std::string(R"([{"Item1":"12-5","Item2":3}])")).responseCode, 429)
        << "a spearman on water";
    // Sent to the same started level after the refused placement, so its success also shows that
    // the refusal changed nothing.
    const auto placed = c->request("v1/spawnCampaignUnits",
                                   std::string(R"([{"Item1":"7-5","Item2":3},{"Item1":"11-5","Item2":2}])"));
    ASSERT_EQ(placed.responseCode, 200) << placed.text.value_or("");
    const json placedRound = placed.parse();
    ASSERT_TRUE(placedRound.is_object()) << *placed.text;
    // Collects the unit types of the caller's entities in the first tick and skips those of other
    // owners. The result must be the two types just placed, 3 and 2; being a set, it would not
    // notice a type that appears twice.
    std::set<int64_t> mine;
    for (const auto& e : placedRound["activity"]["entityticks"][0])
        if (e["o"] == player) mine.insert(e["t"].get<int64_t>());
    EXPECT_EQ(mine, (std::set<int64_t>{3, 2}));
    const auto round = c->request("roundCampaignLevel", std::string("[]"));
    ASSERT_EQ(round.responseCode, 200) << round.text.value_or("");
    EXPECT_EQ(round.parse()["round"], 1);
    // 0 is neither the win (1) nor the loss (2) of the won-round table below, so the level goes
    // on.
    EXPECT_EQ(round.parse()["fightStatus"], 0);
    EXPECT_EQ(c->request("roundCampaignLevel", std::string("{}")).responseCode, 400);
}

// Reads the level files directly for their shape, then starts level 0 through the server to see
// whom the units belong to.
TEST_F(CampaignServerThreaded, EachLevelFillsItsFourChunksAndGivesTheCallerItsUnits) {
    for (int32_t id = 0; id < testserver::CampaignRoutes::LEVEL_COUNT; ++id) {
        SCOPED_TRACE(id);
        const auto level = testserver::CampaignRoutes::levelFile(id);
        ASSERT_TRUE(level);
        const json& tiles = (*level)["Item1"]["tiles"];
        EXPECT_EQ(tiles.size(), 400u);
        std::set<std::pair<int, int>> chunks;
        for (const auto& [key, t] : tiles.items()) {
            // Keys have the form x-y and are split at the first dash. A negative x would leave an
            // empty text before it, on which stoi throws, so such a key fails the test too.
            const int x = std::stoi(key.substr(0, key.find('-'))), y = std::stoi(key.substr(key.find('-') + 1));
            ASSERT_TRUE(x >= 0 && x < 20 && y >= 0 && y < 20) << key;
            // Integer division by 10 gives the chunk: 13-7 lies in chunk (1, 0). With both
            // coordinates from 0 to 19 there are four possible chunks, and the check below wants
            // them all.
            chunks.insert({x / 10, y / 10});
        }
        EXPECT_EQ(chunks.size(), 4u);
    }
    // Without a single star level 0 must still start, otherwise a new player could never begin.
    servers.accounts()->patchRecord(player, {{"campaignProgress", {0, 0, 0, 0, 0}}});
    const auto started = client(servers.accounts()->issueToken(player))
                             ->request("v1/startCampaignLevel", std::string(R"({"Item1":0})"));
    ASSERT_EQ(started.responseCode, 200);
    const json answer = started.parse();
    // The level files name a placeholder as owner. In the answer the caller's id must have taken
    // its place, with no placeholder left over.
    std::set<int64_t> owners;
    for (const auto& e : answer["Item2"]["activity"]["entityticks"][0]) owners.insert(e["o"].get<int64_t>());
    EXPECT_TRUE(owners.count(player));
    EXPECT_FALSE(owners.count(testserver::CampaignRoutes::PLAYER_PLACEHOLDER));
}

// A won answer gets the loot of the stars above the earlier ones and three flags per chest of it.
TEST(CampaignWonRound, LootOfTheNewStarsAndTheirChests) {
    // The entries are indexed by star, from 0. The middle one holds two chests (Item1) of tier 1
    // (Item2) and no gems; the others hold gems alone.
    const json level = json::parse(R"({"lootPerStar": [
        {"flagChest": null, "gems": 15},
        {"flagChest": {"Item1": 2, "Item2": 1}, "gems": 0},
        {"flagChest": null, "gems": 25}]})");
    struct Case {
        const char* what;
        int status, earned, earlier;
        size_t loot;
        int gems;
        size_t chests;
    };
    // The loot runs from the earlier star count up to the earned one. Three stars above one take
    // entries 1 and 2: 0 + 25 = 25 gems and two chests. Nine stars are cut to three, so above two
    // just entry 2 is left, with 25 gems and no chest.
    const Case cases[] = {
        {"all three, none before", 1, 3, 0, 3, 40, 2},
        {"stars 1 and 2 above one", 1, 3, 1, 2, 25, 2},
        {"no star above the earlier", 1, 2, 3, 0, 0, 0},
        {"a lost round stays as it is", 2, 0, 0, 0, 0, 0},
        {"stars beyond three count as three", 1, 9, 2, 1, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json answer = {{"fightStatus", c.status},
                       {"earnedStars", c.earned},
                       {"earnedLoot", nullptr},
                       {"openedFlagPacks", nullptr}};
        // The answer is changed in place, and the return value is the sum of gems to credit.
        EXPECT_EQ(testserver::CampaignRoutes::applyWonRound(answer, level, c.earlier, 7), c.gems);
        // A lost round, or one without new stars, may leave the field null; that counts as no
        // loot.
        EXPECT_EQ(answer["earnedLoot"].is_null() ? 0u : answer["earnedLoot"].size(), c.loot);
        const json& packs = answer["openedFlagPacks"];
        ASSERT_EQ(packs.is_null() ? 0u : packs.size(), c.chests);
        for (const json& pack : packs) {
            EXPECT_EQ(pack["Item1"], 1);
            ASSERT_EQ(pack["Item2"].size(), size_t{testserver::CampaignRoutes::FLAGS_PER_CHEST});
            for (const json& flag : pack["Item2"]) EXPECT_EQ(flag["Item2"], 1) << "flags of the chest's tier";
        }
    }
}

TEST_F(CampaignServerThreaded, AWonRoundRaisesTheProgressAndCreditsTheGemsOnTheAccount) {
    // The progress is deliberately shorter than the level list, to show that the win fills it up
    // to five entries.
    servers.accounts()->patchRecord(player, {{"campaignProgress", {3, 0}}, {"diamonds", 100}});
    int32_t earned = 3;
    // Replaces the simulation: the level's own first round is returned as a win with the current
    // value of earned. That variable is captured by reference, so changing it later changes the
    // next round's result.
    servers.campaignRoutes()->setSimulateRound([&earned](const testserver::CampaignRoutes::RoundRequest& r) {
        json round = (*testserver::CampaignRoutes::levelFile(r.levelId))["Item2"];
        round["fightStatus"] = 1;
        round["earnedStars"] = earned;
        return testserver::Reply{200, round.dump()};
    });
    auto c = client(servers.accounts()->issueToken(player));
    ASSERT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":1})")).responseCode, 200);
    // No units are placed first. The real simulation would refuse this round for level 1, but the
    // replacement does not check.
    const auto won = c->request("roundCampaignLevel", std::string("[]"));
    ASSERT_EQ(won.responseCode, 200);
    const json answer = won.parse();
    ASSERT_EQ(answer["earnedLoot"].size(), 3u) << "stars 0 to 2 of level 1";
    ASSERT_EQ(answer["openedFlagPacks"].size(), 1u);
    EXPECT_EQ(answer["openedFlagPacks"][0]["Item2"].size(), 3u);
    json record = *servers.accounts()->record(player);
    EXPECT_EQ(record["campaignProgress"], json({3, 3, 0, 0, 0})) << "raised, and as long as the level list";
    EXPECT_EQ(record["diamonds"], 145);  // 10 + 15 + 20
    // A worse win keeps the stars and brings nothing.
    earned = 1;
    // One star is fewer than the three on record, so there is no new star to pay for, and both
    // progress and gems must stay.
    ASSERT_EQ(c->request("roundCampaignLevel", std::string("[]")).responseCode, 200);
    // record is a copy, so it has to be read again to see what the second round did.
    record = *servers.accounts()->record(player);
    EXPECT_EQ(record["campaignProgress"], json({3, 3, 0, 0, 0}));
    EXPECT_EQ(record["diamonds"], 145);  // 10 + 15 + 20
}

}  // namespace
