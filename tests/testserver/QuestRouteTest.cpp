#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/net/MyHTTPClient.h"
#include "core/net/WebanswerSmall.h"
#include "testserver/ActionRoutes.h"
#include "testserver/LocalServers.h"

namespace {

using nlohmann::json;

constexpr int64_t NOW = 1'767'225'600'000;
constexpr double FULL = 1e7;  // far above any storage capacity

// The local servers of the default run with one player whose record has survived 5 rounds, a capital
// whose wood is already beyond its storage's capacity, and no quest stage claimed. In the fixture
// configuration quest 0 (rounds alive) gives 200 WOOD and 100 STONE at a threshold of 1; quest 1
// needs stage 0 of quest 0; quest 20 (cities) needs 10 cities.
class QuestRouteThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        servers.serveAccountsAndWorlds(NOW);
        player = servers.accounts()->addAccount("Quester");
        json record = servers.worldState().world().ownRecord(player, NOW);
        record["statistic"]["roundsAlive"] = 5;
        record["queststages"] = std::vector<int32_t>(56, -1);
        for (json& city : record["cities"])
            if (city.value("iCa", false)) city["cityResources"]["local_resource_storages"] = {FULL, 0, 0};
        servers.actions()->setRecord(record);
    }

    WebanswerSmall claim(const std::string& body) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        MyHTTPClient c("https://127.0.0.1:" + std::to_string(servers.worldServer().port()) + "/api/", o);
        c.setAuth(servers.accounts()->issueToken(player));
        return c.request("claimQuest", body);
    }
    static std::string tuple(int32_t quest, int32_t stage) {
        return json{{"Item1", quest}, {"Item2", stage}}.dump();
    }

    testserver::LocalServers servers;
    int64_t player = 0;
};

}  // namespace

TEST_F(QuestRouteThreaded, RefusesWhatIsNotTheNextReachedStageAndLeavesTheRecord) {
    const json before = servers.actions()->record();
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"not JSON", "claim!", 400},
        {"a text for the quest", R"({"Item1": "zero", "Item2": 0})", 400},
        {"no stage", R"({"Item1": 0})", 400},
        {"a skipped stage", tuple(0, 1), 429},
        {"a dependency not claimed", tuple(1, 0), 429},
        {"a measure short of the threshold", tuple(20, 0), 429},
        {"no such quest", tuple(56, 0), 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(claim(c.body).responseCode, c.status);
    }
    EXPECT_EQ(servers.actions()->record(), before);
}

TEST_F(QuestRouteThreaded, AClaimAddsTheRewardsToTheCapitalWithinItsStorage) {
    const auto answer = claim(tuple(0, 0));
    ASSERT_EQ(answer.responseCode, 200) << answer.text.value_or("");
    const json doc = json::parse(answer.text.value_or(""));
    EXPECT_EQ(doc.at("queststages").at(0), 0);
    // The wood is beyond the cap already and stays as it was; the stone takes its reward.
    EXPECT_EQ(doc.at("newLocalResourceStorages"), json({FULL, 100.0, 0.0}));
    EXPECT_TRUE(doc.contains("newGlobalResourceStorages"));
    EXPECT_TRUE(doc.contains("updateTimestamp"));
    EXPECT_EQ(servers.actions()->record()["queststages"][0], 0);
    // The next stage of quest 0 needs 3 rounds: 5 is enough; quest 1's dependency is now claimed.
    EXPECT_EQ(claim(tuple(0, 1)).responseCode, 200);
    EXPECT_EQ(claim(tuple(0, 0)).responseCode, 429);  // claimed already
}
