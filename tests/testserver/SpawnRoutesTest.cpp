/*
 * Drives one account through buying a civilisation, choosing a spawn hex and clearing a defeat,
 * with requests to the main and world servers. SetUp creates the account and its token, and
 * client() puts that token on the connections it makes. The tests change gems, owned civilisations
 * or the player's standing directly on the server objects, send a request, then check both the
 * status code and the state left behind. Standing decides what the world server accepts, so the
 * order of setStanding and the requests matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/net/MyHTTPClient.h"
#include "testserver/ChunkActivity.h"
#include "testserver/LocalServers.h"

namespace {

using nlohmann::json;
using testserver::WorldStateRoutes;

// The civilisation purchase on the main server and the spawn choice, death clearing and minimap
// records on the world server, for one account of the default run's set-up.
class SpawnRoutesThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        servers.serveAccountsAndWorlds(1'767'225'600'000);
        me = servers.accounts()->addAccount("Spawner");
        token = servers.accounts()->issueToken(me);
    }
    // Uses the token made in SetUp, so requests to both servers come from the same account.
    std::unique_ptr<MyHTTPClient> client(testserver::TestServer& server) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        auto c =
            std::make_unique<MyHTTPClient>("https://127.0.0.1:" + std::to_string(server.port()) + "/api/", o);
        c->setAuth(token);
        return c;
    }
    // Returns just the status code. Here 429 stands for a well-formed choice the rules refuse, and
    // 400 for a request that cannot be read.
    int32_t choose(const std::string& hex, int32_t civ) {
        return client(servers.worldServer())
            ->request("chooseSpawnTile", json{{"Item1", hex}, {"Item2", civ}}.dump())
            .responseCode;
    }
    // A LAND hex that no entity of the generated world stands on, and one that is WATER.
    std::string hexWhere(bool land) {
        const testserver::WorldGenerator w = servers.worldState().world();
        // Ticks count from 0, so the last one is the size minus one; with 10 ticks that is tick 9.
        const auto taken = testserver::ChunkActivity(w, me).entitiesAt(
            w.currentRound(), static_cast<int32_t>(w.rounds().back().ticks.size()) - 1);
        for (int32_t y = 0; y < w.recipe().mapSize; ++y)
            for (int32_t x = 0; x < w.recipe().mapSize; ++x) {
                // The same "x-y" form as an entity's "p", so x 3 and y 4 give "3-4" and the two
                // can be compared as text.
                const std::string hex = std::to_string(x) + "-" + std::to_string(y);
                bool free = true;
                // An entity without a position reads as an empty text, which matches no hex and so
                // blocks none.
                for (const auto& e : taken) free = free && e.value("p", "") != hex;
                // The low two bits of the code tell the ground, and 1 is land: code 5 has low bits
                // 1 and counts as land, code 6 has 2 and does not. The scan goes row by row and
                // the first match is returned.
                if (free && ((w.baseCode(x, y) & 3u) == 1u) == land) return hex;
            }
        // ADD_FAILURE is used because a fatal assertion cannot return from a function that gives
        // back a value.
        ADD_FAILURE() << "no such hex";
        return "";
    }

    testserver::LocalServers servers;
    int64_t me = 0;
    std::string token;
};

TEST_F(SpawnRoutesThreaded, PurchaseCivTakesThePriceOnceAndRefusesWhatCannotBeBought) {
    // The fixture rules: civilisations 0 and 1 free, 2 for 500 gems.
    servers.accounts()->patchRecord(me, {{"diamonds", 600}, {"ownedCivs", {0}}});
    auto main = client(servers.mainServer());
    struct Case {
        json body;
        int status;
    };
    // The order counts. The first purchase leaves 600 - 500 = 100 gems, and the second is refused
    // for a civilisation now owned. Civilisation 0 is owned from the start, 9 is not in the rules,
    // and a text in place of the number gives 400.
    for (const Case& c : {Case{{{"Item1", 2}}, 200}, Case{{{"Item1", 2}}, 429}, Case{{{"Item1", 0}}, 429},
                          Case{{{"Item1", 9}}, 429}, Case{{{"Item1", "2"}}, 400}}) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(main->request("purchaseCiv", c.body.dump()).responseCode, c.status);
    }
    const json record = *servers.accounts()->record(me);
    EXPECT_EQ(record["diamonds"], 100);
    EXPECT_EQ(record["ownedCivs"], json({0, 2}));
    // Too few gems for another priced civilisation is refused and changes nothing.
    servers.accounts()->patchRecord(me, {{"ownedCivs", {0}}});
    // Ownership was taken back above, so the 100 gems left against a price of 500 are the reason
    // for this refusal.
    EXPECT_EQ(main->request("purchaseCiv", json{{"Item1", 2}}.dump()).responseCode, 429);
    EXPECT_EQ((*servers.accounts()->record(me))["diamonds"], 100);
}

TEST_F(SpawnRoutesThreaded, ChooseSpawnTileRefusesUntilEverythingFits) {
    const std::string land = hexWhere(true);
    EXPECT_EQ(choose(land, 1), 429) << "not choosing";
    servers.worldState().setStanding(me, WorldStateRoutes::SELECTINGSPAWNPOINT);
    const std::string capital = servers.worldState().world().ownRecord(me, 0)["capitalPosition"];
    struct Case {
        std::string hex;
        int32_t civ;
        int status;
    };
    // These run while the player is choosing, so the standing no longer explains a refusal.
    // Civilisation 2 on the land hex fails because it is not owned yet; the same choice succeeds
    // below once it is.
    for (const Case& c : {Case{hexWhere(false), 1, 429}, Case{capital, 1, 429}, Case{"80-3", 1, 429},
                          Case{land, 2, 429}, Case{land, 7, 429}, Case{"3_4", 1, 400}}) {
        SCOPED_TRACE(c.hex + " " + std::to_string(c.civ));
        EXPECT_EQ(choose(c.hex, c.civ), c.status);
    }
    EXPECT_EQ(servers.worldState().standing(me), WorldStateRoutes::SELECTINGSPAWNPOINT);

    // Bought, the priced civilisation is fine too.
    servers.accounts()->patchRecord(me, {{"ownedCivs", {0, 2}}});
    EXPECT_EQ(choose(land, 2), 200);
    EXPECT_EQ(servers.worldState().standing(me), WorldStateRoutes::SPAWNEDANDALIVE);
    const auto players = client(servers.worldServer())->request("getAllPlayers", std::nullopt).parse();
    EXPECT_EQ(players[0]["capitalPosition"], land);
    EXPECT_EQ(players[0]["civ"], 2);
    EXPECT_EQ(players[0]["cities"].size(), 1u);
}

TEST_F(SpawnRoutesThreaded, ClearDeathOnlyForTheDefeatedAndMinimapRecordsPerHex) {
    auto world = client(servers.worldServer());
    EXPECT_EQ(world->request("clearDeath", std::nullopt).responseCode, 429);
    servers.worldState().setStanding(me, WorldStateRoutes::DEFEAT);
    EXPECT_EQ(world->request("clearDeath", std::nullopt).responseCode, 200);
    EXPECT_EQ(servers.worldState().standing(me), WorldStateRoutes::NOTSPAWNED);

    const auto answer = world->request("getMinimapEntities", std::nullopt);
    ASSERT_EQ(answer.responseCode, 200);
    const json records = answer.parse();
    const json own = servers.worldState().world().ownRecord(me, 0);
    size_t owned = 0, cities = 0;
    std::set<std::string> hexes;
    for (const auto& r : records) {
        // insert reports false in its second value when the hex was seen before, so a repeated hex
        // fails here.
        EXPECT_TRUE(hexes.insert(r.at("p").get<std::string>()).second) << "one record per hex";
        EXPECT_TRUE(r.at("c") != -1 || r.at("e") != -1) << r.dump();
        owned += r.at("c") == me;
        cities += r.at("e") == 17 && r.at("o") == me;
    }
    size_t fields = 0;
    // A set, because a city's own hex may also be listed among its fields and must count once. A
    // city at "12-7" with the fields "12-7" and "13-7" adds 2, not 3.
    std::set<std::string> ownHexes;
    for (const auto& city : own["cities"]) {
        ownHexes.insert(city["p"].get<std::string>());
        for (const auto& f : city["cF"]) ownHexes.insert(f.get<std::string>());
    }
    fields = ownHexes.size();
    EXPECT_EQ(owned, fields);
    EXPECT_EQ(cities, own["cities"].size());
}

}  // namespace
