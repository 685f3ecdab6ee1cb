/*
 * Tests the routes kept for developers: collecting pirate loot, ending a round and placing a unit.
 * SetUp makes one account a developer and stores a prepared record for it in the world's actions;
 * a second account stands for everybody else. The tests send requests by token and then read the
 * effect from the actions' record, the world state or the list of placed units. One test runs loot
 * and crafting in two threads, because both change the same record.
 */
#include "testserver/DevRoutes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/net/MyHTTPClient.h"
#include "testserver/LocalServers.h"

namespace {

using nlohmann::json;

constexpr int64_t NOW = 1'767'225'600'000;

// The local servers of the default run, with a developer whose record the world's actions hold and
// another player.
class DevRoutesThreaded : public ::testing::Test {
protected:
    // The order matters: the services come first, then the accounts, and the record last, because
    // it is made for the developer's id.
    void SetUp() override {
        servers.serveAccountsAndWorlds(NOW);
        dev = servers.accounts()->addAccount("Dev");
        other = servers.accounts()->addAccount("Other");
        servers.devRoutes()->addDeveloper(dev);
        json record = servers.worldState().world().ownRecord(dev, NOW);
        record["lootedPirateBases"] = {{{"Item1", 1}, {"Item2", 18}}, {{"Item1", 3}, {"Item2", 18}}};
        record["chestmatrix"] = {{{1, 0, 0}}};
        servers.actions()->setRecord(record);
    }

    // Without a player no token is set, which gives the request of somebody who isn't signed in.
    std::unique_ptr<MyHTTPClient> client(std::optional<int64_t> player) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        auto c = std::make_unique<MyHTTPClient>(
            "https://127.0.0.1:" + std::to_string(servers.worldServer().port()) + "/api/", o);
        if (player) c->setAuth(servers.accounts()->issueToken(*player));
        return c;
    }

    testserver::LocalServers servers;
    int64_t dev = 0, other = 0;
};

}  // namespace

TEST_F(DevRoutesThreaded, PirateLootLeavesTheListForTheChestsOfItsBase) {
    EXPECT_EQ(client(other)->request("collectPirateLoot", std::nullopt).responseCode, 429);
    ASSERT_EQ(client(dev)->request("collectPirateLoot", std::nullopt).responseCode, 200);
    // One call takes one base from the front of the list: base 1 is gone, base 3 remains, and its
    // chests are added, [1, 0, 0] + [2, 1, 0] = [3, 1, 0].
    json record = servers.actions()->record();
    EXPECT_EQ(record["lootedPirateBases"], json({{{"Item1", 3}, {"Item2", 18}}}));
    EXPECT_EQ(record["chestmatrix"][0][0], json({3, 1, 0}));  // base 1 gives chests [2, 1, 0]

    ASSERT_EQ(client(dev)->request("collectPirateLoot", std::nullopt).responseCode, 200);
    // Base 3 adds [2, 1, 1] to [3, 1, 0].
    EXPECT_EQ(servers.actions()->record()["chestmatrix"][0][0], json({5, 2, 1}));
    EXPECT_EQ(client(dev)->request("collectPirateLoot", std::nullopt).responseCode, 429);  // none left
}

// The loot route reads and writes the record that the action routes change: an action answered while
// loot is collected must still be on the record afterwards.
TEST_F(DevRoutesThreaded, PirateLootCollectedWhileActionsRunLosesNoAction) {
    constexpr int N = 40;
    json record = servers.actions()->record();
    record["lootedPirateBases"] = json::array();
    // One base for each collecting request, so all N must succeed and the list must end up empty.
    for (int i = 0; i < N; ++i) record["lootedPirateBases"].push_back({{"Item1", 0}, {"Item2", 18}});
    record["chestmatrix"] = {{{0, 0, 0}}};
    // Filled far enough that none of the N crafting requests is refused for want of resources.
    record["cities"][0]["cityResources"]["local_resource_storages"] = {1e9, 1e9, 1e9};
    const double crownsBefore = record["playerResources"]["global_resource_storage"][5].get<double>();
    const std::string capital = record["cities"][0]["p"];
    servers.actions()->setRecord(record);

    // Each thread gets its own client, so the requests can overlap on the server instead of
    // waiting for one connection.
    auto collector = client(dev), crafter = client(dev);
    std::atomic<int> collected{0}, crafted{0};
    std::thread collect([&] {
        for (int i = 0; i < N; ++i)
            collected += collector->request("collectPirateLoot", std::nullopt).responseCode == 200;
    });
    std::thread craft([&] {
        const std::string body = json{{"Item1", capital}, {"Item2", 1}}.dump();
        for (int i = 0; i < N; ++i) crafted += crafter->request("craftCrowns", body).responseCode == 200;
    });
    collect.join();
    craft.join();
    // Both counts must be full first; otherwise a refused request would look like a lost update in
    // the checks below.
    ASSERT_EQ(collected.load(), N);
    ASSERT_EQ(crafted.load(), N);
    const json after = servers.actions()->record();
    EXPECT_EQ(after["lootedPirateBases"], json::array());
    // 40 collections of 2 chests make 80; a smaller number would mean that one write replaced
    // another.
    EXPECT_EQ(after["chestmatrix"][0][0], json({2 * N, 0, 0}));  // base 0 gives chests [2, 0, 0]
    EXPECT_EQ(after["playerResources"]["global_resource_storage"][5].get<double>(), crownsBefore + N)
        << "a crown crafted while loot was collected was lost";
}

TEST_F(DevRoutesThreaded, DevelopmentRoutesOnlyForDevelopers) {
    const std::string body = R"({"Item1":"12-7","Item2":3,"Item3":2,"Item4":true})";
    // No token gives 401, while a valid token of a player who isn't a developer gives FORBIDDEN.
    EXPECT_EQ(client(std::nullopt)->request("runde", std::nullopt).responseCode, 401);
    EXPECT_EQ(client(other)->request("runde", std::nullopt).responseCode, testserver::DevRoutes::FORBIDDEN);
    EXPECT_EQ(client(other)->request("setUnit", body).responseCode, testserver::DevRoutes::FORBIDDEN);
    // The refused setUnit must leave nothing behind, not just answer with an error.
    EXPECT_TRUE(servers.devRoutes()->placedUnits().empty());

    const int32_t round = servers.worldState().currentRound();
    EXPECT_EQ(client(dev)->request("runde", std::nullopt).responseCode, 200);
    EXPECT_EQ(servers.worldState().currentRound(), round + 1);
    EXPECT_EQ(client(dev)->request("setUnit", body).responseCode, 200);
    // Item3 is text here instead of a number; the request is refused as malformed and adds no unit
    // to the list checked next.
    EXPECT_EQ(client(dev)
                  ->request("setUnit", R"({"Item1":"12-7","Item2":3,"Item3":"2","Item4":true})")
                  .responseCode,
              400);
    // "12-7" is split into 12 and 7, followed by Item2, Item3 and Item4 in their order.
    EXPECT_EQ(servers.devRoutes()->placedUnits(),
              (std::vector<testserver::DevRoutes::PlacedUnit>{{12, 7, 3, 2, true}}));
}
