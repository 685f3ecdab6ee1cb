/*
 * Tests the table of alliances alone, together with the chat server, and through the HTTPS routes
 * that change it. The table is the one source for membership: player records, the action record
 * and the chat's alliance numbers are all compared with it. The route tests send requests as
 * different players by token and reach into the table directly to set up a state or look at the
 * result. Many of them first load the world, which puts the own player into the first alliance,
 * and then take him out so that he can be invited elsewhere. Refused requests are mostly answered
 * with 429.
 */
#include "testserver/ClanTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/MyHTTPClient.h"
#include "testserver/ChatServer.h"
#include "testserver/ChatTestClient.h"
#include "testserver/ClanRoutes.h"
#include "testserver/LocalServers.h"

using nlohmann::json;
using testserver::ClanTable;

namespace {

// The leader is given apart from the players and isn't repeated among them; -1 stands for no
// leader. Pass json::array() for no players, since {} would become null.
json alliance(const std::string& tag, int64_t leader, json players) {
    return {{"tag", tag},
            {"name", tag + " folk"},
            {"leader", leader},
            {"rank_points", 100},
            {"players", players}};
}

}  // namespace

TEST(ClanTable, KeepsEveryPlayerInAtMostOneAlliance) {
    // The second argument is the number of rank points that adopting the own player adds, as the
    // adoption test shows.
    ClanTable t(json::array({alliance("AAA", -1, {5}), alliance("BBB", 7, {8, 9})}), 350);
    EXPECT_FALSE(t.insert(alliance("AAA", 20, json::array()))) << "tag taken";
    EXPECT_FALSE(t.insert(alliance("CCC", 8, json::array()))) << "leader in BBB";
    EXPECT_FALSE(t.insert({{"name", "no tag"}}));
    EXPECT_TRUE(t.insert(alliance("CCC", 20, json::array())));
    // The record passed in had no such key; the table adds the empty list on insert.
    EXPECT_EQ(t.find("CCC")->at("invitedPlayers"), json::array());

    // Refused because 9 belongs to BBB; the next call fails because there is no ZZZ.
    EXPECT_FALSE(t.addMember("CCC", 9));
    EXPECT_FALSE(t.addMember("ZZZ", 30));
    EXPECT_EQ(t.clanOf(7), "BBB");
    EXPECT_EQ(t.clanOf(9), "BBB");
    EXPECT_EQ(t.clanOf(30), std::nullopt);

    // Swaps the roles: 9 leaves the players to lead, and the former leader 7 goes to the end of
    // the list, so [8, 9] becomes [8, 7].
    EXPECT_TRUE(t.setLeader("BBB", 9));
    EXPECT_EQ(t.leaderOf("BBB"), 9);
    EXPECT_EQ(t.find("BBB")->at("players"), json({8, 7}));
    // Taking out the leader promotes nobody. BBB goes on without one, and 9 is free to join CCC
    // below.
    EXPECT_TRUE(t.removeMember("BBB", 9));
    EXPECT_EQ(t.leaderOf("BBB"), std::nullopt);
    EXPECT_FALSE(t.removeMember("BBB", 9));
    EXPECT_TRUE(t.addMember("CCC", 9));

    // The callback empties the players too, but the table keeps its own list and takes over just
    // the new name.
    EXPECT_TRUE(t.update("CCC", [](json& r) {
        r["name"] = "Renamed";
        r["players"] = json::array();
    }));
    EXPECT_EQ(t.find("CCC")->at("name"), "Renamed");
    EXPECT_EQ(t.find("CCC")->at("players"), json({9})) << "membership is changed only by its own calls";

    // Removing an alliance frees its members, here 8; AAA and CCC are the two that remain.
    EXPECT_TRUE(t.remove("BBB"));
    EXPECT_EQ(t.clanOf(8), std::nullopt);
    EXPECT_EQ(t.all().size(), 2u);
}

TEST(ClanTable, InvitationsShowOnThePlayersRecord) {
    ClanTable t(json::array({alliance("AAA", 1, json::array()), alliance("BBB", 2, json::array())}), 350);
    EXPECT_TRUE(t.invite("BBB", 40));
    EXPECT_TRUE(t.invite("AAA", 40));
    EXPECT_FALSE(t.invite("AAA", 40));
    json record = {{"playerId", 40}, {"clan", "OLD"}, {"invitations", json::array()}};
    // Brings an existing record in line with the table: "clan" is erased when the player has no
    // alliance, and the invitations are replaced. They come as AAA, BBB although BBB invited
    // first.
    t.applyTo(record);
    EXPECT_EQ(record, json({{"playerId", 40}, {"invitations", {"AAA", "BBB"}}}));

    EXPECT_TRUE(t.addMember("BBB", 40));
    EXPECT_FALSE(t.isInvited("BBB", 40)) << "joining uses the invitation up";
    // Applied to the same record again, so this also shows that "clan" comes back and the used
    // invitation goes.
    t.applyTo(record);
    EXPECT_EQ(record, json({{"playerId", 40}, {"clan", "BBB"}, {"invitations", {"AAA"}}}));
    EXPECT_TRUE(t.uninvite("AAA", 40));
    EXPECT_FALSE(t.uninvite("AAA", 40));
}

TEST(ClanTable, AdoptsTheOwnPlayerOnceIntoTheFirstAlliance) {
    ClanTable t(json::array({alliance("AAA", -1, json::array()), alliance("BBB", 2, json::array())}), 350);
    EXPECT_TRUE(t.adoptOwnPlayer(1000));
    EXPECT_EQ(t.leaderOf("AAA"), 1000) << "a leaderless first alliance gets him as leader";
    // 100 points from the helper plus the 350 given to the table.
    EXPECT_EQ(t.find("AAA")->at("rank_points"), 450);
    // The leader's place is taken by now, so the second player becomes an ordinary member.
    EXPECT_TRUE(t.adoptOwnPlayer(1001));
    EXPECT_EQ(t.find("AAA")->at("players"), json({1001}));
    EXPECT_TRUE(t.removeMember("AAA", 1001));
    EXPECT_FALSE(t.adoptOwnPlayer(1001)) << "who left stays out";
    EXPECT_EQ(t.clanOf(1001), std::nullopt);
}

TEST(ClanTableThreaded, TheChatServerFilesAllianceMessagesByTheTable) {
    testserver::ChatServer chat;
    ClanTable t(json::array({alliance("AAA", 1, {3}), alliance("BBB", 2, json::array())}), 350);
    // From here on the chat follows the table: each later change is checked on the chat server
    // without another call to join them.
    t.joinChat(chat);
    EXPECT_EQ(chat.allianceOf(3), t.chatNumber("AAA"));
    EXPECT_EQ(chat.allianceOf(2), t.chatNumber("BBB"));
    EXPECT_NE(t.chatNumber("AAA"), t.chatNumber("BBB"));
    ASSERT_TRUE(t.removeMember("AAA", 3));
    EXPECT_EQ(chat.allianceOf(3), std::nullopt);
    ASSERT_TRUE(t.addMember("BBB", 3));
    EXPECT_EQ(chat.allianceOf(3), t.chatNumber("BBB"));
    ASSERT_TRUE(t.insert(alliance("CCC", 9, json::array())));
    // The third alliance gets number 2, although it was inserted after the chat was joined.
    EXPECT_EQ(chat.allianceOf(9), 2);
    // Both the leader 2 and the member 3 lose their alliance in the chat, not just in the table.
    ASSERT_TRUE(t.remove("BBB"));
    EXPECT_EQ(chat.allianceOf(2), std::nullopt);
    EXPECT_EQ(chat.allianceOf(3), std::nullopt);
}

namespace {

// The default run's servers and a signed-in account, with requests as that account or as a generated
// player.
class ProfileRoutesThreaded : public ::testing::Test {
protected:
    // The account can be added only after serveAccountsAndWorlds, which sets up the accounts
    // service used here.
    void SetUp() override {
        servers.serveAccountsAndWorlds(1'767'225'600'000);
        me = servers.accounts()->addAccount("LocalPlayer");
    }

    // Sends one request on a fresh connection. A null body means a request without a body.
    // Anything but a 200 with text comes back as null, so a caller that must tell a refusal from a
    // null answer passes status; text that isn't JSON gives a discarded value instead of an
    // exception.
    json post(int64_t player, const std::string& route, const json& body, int* status = nullptr) {
        auto c = client(player);
        const auto a = c->request(route, body.is_null() ? std::nullopt : std::optional(body.dump()));
        if (status) *status = a.responseCode;
        return a.responseCode == 200 && a.text && !a.text->empty() ? json::parse(*a.text, nullptr, false)
                                                                   : json();
    }
    int status(int64_t player, const std::string& route, const json& body) {
        int s = 0;
        post(player, route, body, &s);
        return s;
    }
    std::unique_ptr<MyHTTPClient> client(int64_t player) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        auto c = std::make_unique<MyHTTPClient>(
            "https://127.0.0.1:" + std::to_string(servers.worldServer().port()) + "/api/", o);
        c->setAuth(servers.accounts()->issueToken(player));
        return c;
    }
    // Returns null when the player isn't in the list. Fetching the list also loads the world and
    // so adopts the player, which is why some tests call this and drop the result.
    json ownRecord(int64_t player) {
        for (const auto& p : post(player, "getAllPlayers", nullptr))
            if (p.at("playerId") == player) return p;
        return nullptr;
    }

    // Declared before clans, which refers to the table inside these servers.
    testserver::LocalServers servers;
    ClanTable& clans = servers.worldState().clans();
    int64_t me = 0;
};

}  // namespace

TEST_F(ProfileRoutesThreaded, InvitationsGoFromALeaderToAnOutsiderAndAreAcceptedOnce) {
    ASSERT_TRUE(clans.insert({{"tag", "LDR"}, {"name", "Leaders"}, {"leader", 5000}}));
    ASSERT_TRUE(clans.insert({{"tag", "OTH"}, {"name", "Others"}, {"leader", 5001}, {"players", {5002}}}));
    ownRecord(me);  // the world load adopts me into the first alliance
    // Read from the table instead of written out, as the tag comes from the generated world. He
    // has to leave, since a member can't be invited.
    const std::string first = *clans.clanOf(me);
    ASSERT_TRUE(clans.removeMember(first, me));

    EXPECT_EQ(status(5002, "invitePlayer", {{"Item1", me}}), 429) << "not a leader";
    EXPECT_EQ(status(5001, "invitePlayer", {{"Item1", 5002}}), 429) << "a member already";
    EXPECT_EQ(status(5001, "invitePlayer", {{"Item1", 123'456'789}}), 429) << "unknown";
    EXPECT_EQ(status(5001, "invitePlayer", {{"Item1", "x"}}), 400);
    EXPECT_EQ(status(me, "acceptInvitation", {{"Item1", "OTH"}}), 429) << "not invited";
    EXPECT_EQ(status(5001, "invitePlayer", {{"Item1", me}}), 200);
    EXPECT_EQ(status(5001, "invitePlayer", {{"Item1", me}}), 429) << "invited already";
    // Invitations of different alliances stand side by side; just a second one from the same
    // alliance is refused.
    EXPECT_EQ(status(5000, "invitePlayer", {{"Item1", me}}), 200);
    EXPECT_EQ(clans.find("OTH")->at("invitedPlayers"), json({me}));
    EXPECT_EQ(ownRecord(me).at("invitations"), json({"LDR", "OTH"}));

    EXPECT_EQ(status(me, "declineInvitation", {{"Item1", "LDR"}}), 200);
    EXPECT_EQ(status(me, "declineInvitation", {{"Item1", "LDR"}}), 429);
    // The answer is the alliance after the join, with the new member at the end of the players.
    const json joined = post(me, "acceptInvitation", {{"Item1", "OTH"}});
    EXPECT_EQ(joined.at("players"), json({5002, me}));
    EXPECT_EQ(ownRecord(me).at("clan"), "OTH");
    EXPECT_EQ(servers.chatServer().allianceOf(me), clans.chatNumber("OTH"));
    EXPECT_EQ(post(me, "getClan", {{"Item1", "OTH"}}).at("players"), json({5002, me}));
    EXPECT_EQ(post(me, "getClan", {{"Item1", "NOPE"}}), json()) << "null";

    // The alliance chat of OTH reaches me now.
    auto join = [&](int64_t player, size_t index) {
        auto c = std::make_unique<testserver::ChatTestClient>(servers.chatServer().port(),
                                                              servers.accounts()->issueToken(player));
        EXPECT_TRUE(servers.chatServer().waitForConnection(index, std::chrono::seconds(2)));
        for (int i = 0; i < 2000 && !servers.chatServer().connection(index)->player; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls, 10 s at most
        return c;
    };
    // The declarators run from left to right, so my connection is number 1 and the leader's number
    // 2, as the indexes expect.
    auto mine = join(me, 1), leader = join(5001, 2);
    leader->send(
        {{"type", 0}, {"timestamp", 0}, {"round", 0}, {"sender", 5001}, {"receiver", -2}, {"text", "hi"}});
    EXPECT_EQ(mine->readLine(std::chrono::seconds(2)).value_or(json()).value("text", ""), "hi");

    // Goes straight to the table, which accepts an invitation for somebody who already has an
    // alliance; it is the accepting that the route refuses.
    ASSERT_TRUE(clans.invite("LDR", me));
    EXPECT_EQ(status(me, "acceptInvitation", {{"Item1", "LDR"}}), 429) << "in an alliance";
    EXPECT_EQ(status(me, "declineAllInvitations", nullptr), 200);
    EXPECT_TRUE(clans.invitationsOf(me).empty());
}

TEST_F(ProfileRoutesThreaded, AFullAllianceTakesNobody) {
    json players = json::array();
    // 19 players and the leader make 20, which is a full alliance.
    for (int64_t i = 0; i < 19; ++i) players.push_back(6000 + i);
    ASSERT_TRUE(clans.insert({{"tag", "FUL"}, {"name", "Full"}, {"leader", 5999}, {"players", players}}));
    ownRecord(me);
    ASSERT_TRUE(clans.removeMember(*clans.clanOf(me), me));
    ASSERT_TRUE(clans.invite("FUL", me));
    EXPECT_EQ(status(me, "acceptInvitation", {{"Item1", "FUL"}}), 429);
    ASSERT_TRUE(clans.removeMember("FUL", 6000));
    // The refused attempt didn't use up the invitation, so the same one works once a place is
    // free.
    EXPECT_EQ(status(me, "acceptInvitation", {{"Item1", "FUL"}}), 200) << "19 with the leader";
}

TEST_F(ProfileRoutesThreaded, PictureStatisticAndBlockList) {
    const int64_t other = servers.worldState().world().otherPlayers().at(0).at("playerId");
    ownRecord(me);
    EXPECT_EQ(status(me, "changeMyProfile", {{"Item1", 16}}), 429);
    EXPECT_EQ(status(me, "changeMyProfile", {{"Item1", -1}}), 429);
    EXPECT_EQ(status(me, "changeMyProfile", {{"Item1", 5}}), 200);
    EXPECT_EQ(ownRecord(me).at("profilepic"), 5);

    // The expected statistic is computed from the player's id alone, so the test needs no stored
    // numbers. An id nobody has gives 404, not 429.
    EXPECT_EQ(post(me, "getPlayerStatistic", {{"Item1", other}}),
              testserver::ProfileRoutes::statisticOf(other));
    EXPECT_EQ(status(me, "getPlayerStatistic", {{"Item1", 987'654'321}}), 404);

    EXPECT_EQ(status(me, "blockPlayer", {{"Item1", other}}), 200);
    // Blocking twice is refused and adds no second entry, and nobody can block himself; the record
    // below holds the other player once.
    EXPECT_EQ(status(me, "blockPlayer", {{"Item1", other}}), 429);
    EXPECT_EQ(status(me, "blockPlayer", {{"Item1", me}}), 429);
    EXPECT_EQ(servers.accounts()->record(me)->at("blockedPlayers"), json({other}));
    EXPECT_EQ(status(me, "unblockPlayer", {{"Item1", other}}), 200);
    EXPECT_EQ(status(me, "unblockPlayer", {{"Item1", other}}), 429);
    EXPECT_EQ(servers.accounts()->record(me)->at("blockedPlayers"), json::array());
}

// The last free place of an alliance, asked for by many players at once through either way in: the
// table takes exactly one of them, however the requests interleave.
TEST_F(ProfileRoutesThreaded, ManyPlayersAtOnceNeverOverfillAnAlliance) {
    // 25 rounds for each of the two routes, so 50 races of 8 requests each.
    constexpr int ROUNDS = 25, CANDIDATES = 8;
    std::vector<int64_t> candidates;
    // One client per candidate, at the same index, so no two threads share a connection.
    std::vector<std::unique_ptr<MyHTTPClient>> clients;
    for (int i = 0; i < CANDIDATES; ++i) {
        candidates.push_back(servers.accounts()->addAccount("Candidate" + std::to_string(i)));
        clients.push_back(client(candidates.back()));
        clients.back()->request("getClan", json{{"Item1", "NONE"}}.dump());  // the connection is up
    }
    struct Way {
        const char* route;
        int status;  // 0: open to all, 1: by invitation
    };
    for (const Way way : {Way{"acceptInvitation", 1}, Way{"joinVellmark", 0}}) {
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE(std::string(way.route) + ", round " + std::to_string(round));
            const std::string tag = "R" + std::to_string(round);
            json members = json::array();
            // 18 players and the leader make 19 of 20, which leaves one place. Each round has its
            // own ids: round 2 uses 20200 to 20217.
            for (int64_t i = 0; i < 18; ++i) members.push_back(20'000 + 100 * round + i);
            ASSERT_TRUE(clans.insert({{"tag", tag},
                                      {"name", "Round " + tag},
                                      {"leader", 19'999},
                                      {"players", members},
                                      {"clanStatus", way.status}}));
            // Every candidate is invited for both routes, so a refusal can't come from a missing
            // invitation.
            for (int64_t c : candidates) ASSERT_TRUE(clans.invite(tag, c));
            std::atomic<int> ready{0}, joined{0};
            std::vector<std::thread> threads;
            // i is captured by value because the loop changes it while threads start; the rest is
            // captured by reference and outlives the threads, which are joined below.
            for (int i = 0; i < CANDIDATES; ++i)
                threads.emplace_back([&, i] {
                    ++ready;
                    while (ready.load() < CANDIDATES) std::this_thread::yield();  // all start together
                    const auto a = clients[i]->request(way.route, json{{"Item1", tag}}.dump());
                    joined += a.responseCode == 200;
                });
            for (auto& t : threads) t.join();
            const auto clan = clans.find(tag);
            ASSERT_TRUE(clan);
            EXPECT_EQ(joined.load(), 1);
            // The 18 from the start plus the one who got in; the leader isn't counted among the
            // players.
            EXPECT_EQ(clan->at("players").size(), 19u) << clan->dump();
            // Frees the winner, the leader 19'999 and the tag. Without it the next insert would be
            // refused, because its leader would still be in an alliance.
            ASSERT_TRUE(clans.remove(tag));
        }
    }
}

// Accepting an invitation is a join like "joinVellmark": the alliance's people hear of the change and
// of the join, and the join is filed in the alliance chat.
TEST_F(ProfileRoutesThreaded, AcceptingAnInvitationTellsTheAlliancesPeople) {
    ASSERT_TRUE(clans.insert({{"tag", "OTH"}, {"name", "Others"}, {"leader", 5001}, {"players", {5002}}}));
    ownRecord(me);
    ASSERT_TRUE(clans.removeMember(*clans.clanOf(me), me));
    ASSERT_TRUE(clans.invite("OTH", me));
    auto& chat = servers.chatServer();
    testserver::ChatTestClient leader(chat.port(), servers.accounts()->issueToken(5001));
    ASSERT_TRUE(chat.waitForConnection(1, std::chrono::seconds(5)));
    for (int i = 0; i < 400 && !chat.connection(1)->player; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls: the server's thread reads the token
    // The leader must be known to the chat before the join, or its messages could go out without
    // reaching him.
    ASSERT_TRUE(chat.connection(1)->player);

    ASSERT_EQ(status(me, "acceptInvitation", {{"Item1", "OTH"}}), 200);
    // Lines arrive in the order they were sent: the change comes first and the join second, so the
    // two reads can't be swapped.
    const auto change = leader.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->value("type", -1), testserver::ClanRoutes::COMM_VELLMARKCHANGE);
    EXPECT_EQ(change->value("text", ""), "OTH");
    const auto join = leader.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(join);
    EXPECT_EQ(join->value("type", -1), testserver::ClanRoutes::COMM_VELLMARKJOIN);
    EXPECT_EQ(join->value("sender", int64_t{-1}), me);
    // -2 addresses the alliance chat, the same receiver that a member's own message uses.
    EXPECT_EQ(join->value("receiver", 0), -2);
    const auto history = chat.history();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [&](const json& m) {
        return m.value("type", -1) == testserver::ClanRoutes::COMM_VELLMARKJOIN &&
               m.value("sender", int64_t{-1}) == me;
    }));
}

// The own record of the action routes, as "getPlayer" and the routes' owner read it, carries the
// alliance and the invitations of the table, whatever the record held when the world was made.
TEST_F(ProfileRoutesThreaded, TheActionRecordShowsTheAllianceAsTheTableHasIt) {
    ASSERT_TRUE(clans.insert({{"tag", "OTH"}, {"name", "Others"}, {"leader", 5001}}));
    ownRecord(me);  // the world load adopts me into the first alliance and seeds the record
    const std::string first = *clans.clanOf(me);
    // Compares the record sent over HTTPS with the one held in process on each call, so both ways
    // of reading are checked after every change.
    auto shown = [&] {
        const json fetched = post(me, "getPlayer", {{"Item1", me}});
        EXPECT_EQ(fetched, servers.actions()->record());
        return fetched;
    };
    EXPECT_EQ(shown().value("clan", ""), first);

    // Leaving comes before the invitation, since a member can't be invited.
    ASSERT_EQ(status(me, "leaveVellmark", nullptr), 200);
    ASSERT_EQ(status(5001, "invitePlayer", {{"Item1", me}}), 200);
    json now = shown();
    EXPECT_FALSE(now.contains("clan")) << now.value("clan", "");
    EXPECT_EQ(now.at("invitations"), json({"OTH"}));

    ASSERT_EQ(status(me, "acceptInvitation", {{"Item1", "OTH"}}), 200);
    now = shown();
    EXPECT_EQ(now.value("clan", ""), "OTH");
    EXPECT_EQ(now.at("invitations"), json::array());
    EXPECT_EQ(status(me, "getPlayer", {{"Item1", 5001}}), 404);
}
