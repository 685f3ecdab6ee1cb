/*
 * Tests how player and alliance records are fetched again from a world server running locally,
 * over the real request layer. A test prepares answers in the routes, calls PlayerManager, then
 * pumps until an event or a changed record shows that the answer came in. Requests are
 * asynchronous, so a check made without waiting would see the old state. The loaded world is the
 * static GameStateLoader::currState, which is set up anew for each test and dropped afterwards.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/net/NetworkManager.h"
#include "guidance/IG.h"
#include "support/LocalServerFixture.h"
#include "testserver/PlayerRoutes.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/PlayerManager.h"

namespace {

constexpr int64_t MY_ID = 7;

// The request layer against the local world server, the own record and an in-game registry.
class PlayerRefetch : public LocalServerFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, because the lines below already use the servers and g.
        LocalServerFixture::SetUp();
        g->globalMeManager = g->gameObject().addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        GameServerInstanceElement::GameServerInstance world;
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        net->setGameServer(world, "world-token");
        routes.install(servers->worldServer());

        // The state must exist before add() is called, since add() writes into its player map.
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        me = std::make_shared<LocalMe>();
        me->playerId = MY_ID;
        me->username = "me";
        add(me);
        eng->createObject("InGameScene registry")->addComponent<IG>();
        eng->step(0);
    }
    void TearDown() override {
        // currState is static and would outlive the test, so it is dropped here and the next test
        // can't find these players.
        GameStateLoader::currState.reset();
        LocalServerFixture::TearDown();
    }

    // A record already stored under the same id is replaced. The pointer comes back so that a test
    // can keep hold of the record it added.
    std::shared_ptr<Player> add(std::shared_ptr<Player> p) {
        GameStateLoader::currState->players.insert_or_assign(p->playerId, p);
        return p;
    }
    std::shared_ptr<Player> add(int64_t id, const char* name) {
        auto p = std::make_shared<Player>();
        p->playerId = id;
        p->username = name;
        return add(p);
    }
    // Parses the body of every request the server recorded for this route. The list covers the
    // whole test so far, so counts include earlier steps.
    std::vector<nlohmann::json> bodies(const std::string& route) {
        std::vector<nlohmann::json> out;
        for (const auto& r : servers->worldServer().requests(route))
            out.push_back(nlohmann::json::parse(r.body));
        return out;
    }

    testserver::PlayerRoutes routes;
    std::shared_ptr<LocalMe> me;
};

}  // namespace

TEST_F(PlayerRefetch, APlayerAnswerReplacesTheRecordAndRaisesTheEvent) {
    add(8, "old name");
    routes.setPlayer(8, {{"playerId", 8}, {"username", "new name"}, {"pointsFromLastRound", 40}});
    // The YOU tag makes this answer a LocalMe, which getMyself needs. The single cell of the chest
    // matrix becomes the one chest count, 2.
    routes.setPlayer(
        MY_ID, {{"$type", "YOU"}, {"playerId", MY_ID}, {"username", "me again"}, {"chestmatrix", {{{2}}}}});
    std::vector<int64_t> updated;
    // The callback writes to updated by reference. As sub is declared after it, sub is destroyed
    // first.
    auto sub = PlayerManager::playerUpdatedEvent.subscribe([&](int64_t id) { updated.push_back(id); });

    PlayerManager::reFetchPlayer(8);
    PlayerManager::refetchMyself();
    ASSERT_TRUE(pumpUntil([&] { return updated.size() == 2; }));
    EXPECT_EQ(PlayerManager::tryGetPlayer(8)->username, "new name");
    EXPECT_EQ(PlayerManager::getMyself().username, "me again");
    EXPECT_EQ(PlayerManager::getMyself().chests, (std::vector<int32_t>{2}));
    auto sent = bodies("getPlayer");
    ASSERT_EQ(sent.size(), 2u);
    // The two requests may be recorded in either order, so they are sorted by their text, which
    // puts id 7 before id 8.
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
    EXPECT_EQ(sent[0], nlohmann::json({{"Item1", MY_ID}}));
    EXPECT_EQ(sent[1], nlohmann::json({{"Item1", 8}}));

    // An unknown player (404) and a broken record change nothing.
    routes.setPlayer(9, {{"playerId", "nine"}});
    PlayerManager::reFetchPlayer(404);
    PlayerManager::reFetchPlayer(9);
    // Four answers are the two from above plus these two. Without this wait, the checks that
    // nothing changed could pass before the answers arrived.
    ASSERT_TRUE(waitForAnswers(servers->worldServer(), "getPlayer", 4));
    EXPECT_EQ(updated.size(), 2u);
    EXPECT_EQ(PlayerManager::tryGetPlayer(9)->username, "UnknownPlayer");
}

TEST_F(PlayerRefetch, LosingMyAllianceRefetchesItsFormerMembers) {
    auto leader = add(8, "leader");
    auto member = add(9, "member");
    auto clan = std::make_shared<Clan>();
    clan->tag = "AB";
    clan->leader = 8;
    // The leader is not listed in players, so a refetch that walked this list alone would miss id
    // 8.
    clan->players = {9, MY_ID};
    GameStateLoader::currState->clans.insert("AB", clan);
    // The cast gives all three pointers the same type, which the braced list needs for its element
    // type to be deduced.
    for (auto* p : {static_cast<Player*>(me.get()), leader.get(), member.get()}) p->clan = "AB";
    routes.setPlayer(8, {{"playerId", 8}, {"username", "leader, refetched"}});
    routes.setPlayer(9, {{"playerId", 9}, {"username", "member, refetched"}});
    int myClanEvents = 0;
    auto sub = PlayerManager::myClanUpdatedEvent.subscribe([&] { ++myClanEvents; });

    // The server no longer knows "AB": the answer is null.
    PlayerManager::reFetchClan("AB");
    // The two player answers are independent, so both new names are awaited. These requests follow
    // from the alliance answer, so its effects can be checked afterwards.
    ASSERT_TRUE(pumpUntil([&] {
        return PlayerManager::tryGetPlayer(9)->username == "member, refetched" &&
               PlayerManager::tryGetPlayer(8)->username == "leader, refetched";
    }));
    EXPECT_EQ(bodies("getClan"), (std::vector<nlohmann::json>{{{"Item1", "AB"}}}));
    EXPECT_EQ(PlayerManager::tryGetClan("AB"), nullptr);
    EXPECT_FALSE(me->clan);
    EXPECT_EQ(myClanEvents, 1);
    // My own record is not asked for.
    for (const auto& body : bodies("getPlayer")) EXPECT_NE(body["Item1"], MY_ID);
    EXPECT_EQ(bodies("getPlayer").size(), 2u);
}

TEST_F(PlayerRefetch, AnAllianceAnswerWithTagReplacesIt) {
    // The own record names no alliance yet; listing MY_ID in players is what makes this one mine.
    routes.setClan("CD", {{"tag", "CD"}, {"name", "Club"}, {"leader", 8}, {"players", {MY_ID}}});
    std::vector<std::string> events;
    auto sub =
        PlayerManager::clanUpdatedEvent.subscribe([&](const std::string& tag) { events.push_back(tag); });
    PlayerManager::reFetchClan("CD");
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    ASSERT_NE(PlayerManager::tryGetClan("CD"), nullptr);
    EXPECT_EQ(PlayerManager::tryGetClan("CD")->name, "Club");
    EXPECT_EQ(me->clan, "CD");
    // It became mine: the new leader is asked for (answer 404 here, which changes nothing).
    ASSERT_TRUE(servers->worldServer().waitForRequests("getPlayer", 1, std::chrono::seconds(5)));
    EXPECT_EQ(bodies("getPlayer").at(0), nlohmann::json({{"Item1", 8}}));

    // A body that is not JSON is dropped: the alliance stays.
    servers->worldServer().script("getClan", testserver::RouteScript::malformed());
    PlayerManager::reFetchClan("CD");
    // The second answer is the malformed one. The event count staying at 1 shows that it was
    // dropped before any update was raised.
    ASSERT_TRUE(waitForAnswers(servers->worldServer(), "getClan", 2));
    EXPECT_NE(PlayerManager::tryGetClan("CD"), nullptr);
    EXPECT_EQ(events.size(), 1u);
}
