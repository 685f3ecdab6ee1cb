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
        servers.serveAccountsAndWorlds(0);
        player = servers.accounts()->addAccount("Campaigner");
    }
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
    servers.accounts()->patchRecord(player, {{"campaignProgress", {1, 0, 0, 0, 0}}});
    auto c = client(servers.accounts()->issueToken(player));
    struct Case {
        const char* body;
        int status;
    };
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
    servers.accounts()->patchRecord(player, {{"campaignProgress", {1, 1, 0, 0, 0}}});
    EXPECT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":1})")).responseCode, 200);
    EXPECT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":3})")).responseCode, 429);
    EXPECT_EQ(c->request("v1/spawnCampaignUnits", std::string("{}")).responseCode, 400);
}

// The rounds of a started level are played by its simulation: a level with spawn places takes its
// army first, then fight rounds; a refused body leaves the level as it was.
TEST_F(CampaignServerThreaded, TheRoundsOfTheStartedLevelArePlayedByItsSimulation) {
    servers.accounts()->patchRecord(player, {{"campaignProgress", {1, 0, 0, 0, 0}}});
    auto c = client(servers.accounts()->issueToken(player));
    EXPECT_EQ(c->request("roundCampaignLevel", std::string("[]")).responseCode, 429) << "no level started";
    ASSERT_EQ(c->request("v1/startCampaignLevel", std::string(R"({"Item1":1})")).responseCode, 200);
    EXPECT_EQ(c->request("roundCampaignLevel", std::string("[]")).responseCode, 429) << "placement first";
    EXPECT_EQ(
        c->request("v1/spawnCampaignUnits", std::string(R"([{"Item1":"12-5","Item2":3}])")).responseCode, 429)
        << "a spearman on water";
    const auto placed = c->request("v1/spawnCampaignUnits",
                                   std::string(R"([{"Item1":"7-5","Item2":3},{"Item1":"11-5","Item2":2}])"));
    ASSERT_EQ(placed.responseCode, 200) << placed.text.value_or("");
    const json placedRound = placed.parse();
    ASSERT_TRUE(placedRound.is_object()) << *placed.text;
    std::set<int64_t> mine;
    for (const auto& e : placedRound["activity"]["entityticks"][0])
        if (e["o"] == player) mine.insert(e["t"].get<int64_t>());
    EXPECT_EQ(mine, (std::set<int64_t>{3, 2}));
    const auto round = c->request("roundCampaignLevel", std::string("[]"));
    ASSERT_EQ(round.responseCode, 200) << round.text.value_or("");
    EXPECT_EQ(round.parse()["round"], 1);
    EXPECT_EQ(round.parse()["fightStatus"], 0);
    EXPECT_EQ(c->request("roundCampaignLevel", std::string("{}")).responseCode, 400);
}

TEST_F(CampaignServerThreaded, EachLevelFillsItsFourChunksAndGivesTheCallerItsUnits) {
    for (int32_t id = 0; id < testserver::CampaignRoutes::LEVEL_COUNT; ++id) {
        SCOPED_TRACE(id);
        const auto level = testserver::CampaignRoutes::levelFile(id);
        ASSERT_TRUE(level);
        const json& tiles = (*level)["Item1"]["tiles"];
        EXPECT_EQ(tiles.size(), 400u);
        std::set<std::pair<int, int>> chunks;
        for (const auto& [key, t] : tiles.items()) {
            const int x = std::stoi(key.substr(0, key.find('-'))), y = std::stoi(key.substr(key.find('-') + 1));
            ASSERT_TRUE(x >= 0 && x < 20 && y >= 0 && y < 20) << key;
            chunks.insert({x / 10, y / 10});
        }
        EXPECT_EQ(chunks.size(), 4u);
    }
    servers.accounts()->patchRecord(player, {{"campaignProgress", {0, 0, 0, 0, 0}}});
    const auto started = client(servers.accounts()->issueToken(player))
                             ->request("v1/startCampaignLevel", std::string(R"({"Item1":0})"));
    ASSERT_EQ(started.responseCode, 200);
    const json answer = started.parse();
    std::set<int64_t> owners;
    for (const auto& e : answer["Item2"]["activity"]["entityticks"][0]) owners.insert(e["o"].get<int64_t>());
    EXPECT_TRUE(owners.count(player));
    EXPECT_FALSE(owners.count(testserver::CampaignRoutes::PLAYER_PLACEHOLDER));
}

}  // namespace
