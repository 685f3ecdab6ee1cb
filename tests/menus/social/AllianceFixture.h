/*
 * Sets up matching client and server state, so that a request from the alliance menus is answered
 * by real routes and its effect can be compared on both sides. addPlayer writes one record to both
 * sides, while alliances go into the server's table first and reach the client through loadClans,
 * so players and table must be filled before that call. The routes get their player records,
 * points and round through callbacks into this fixture, which is why those values sit behind a
 * mutex or in atomics. The remaining helpers read the built menus back as plain texts or send a
 * request without them.
 */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/WebanswerSmall.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "interaction/HudFixture.h"
#include "menus/social/PlayerOrVellmarkElement.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/VellmarkMenu.h"
#include "menus/social/VellmarksMenu.h"
#include "testserver/ChatServer.h"
#include "testserver/ClanRoutes.h"
#include "testserver/ClanTable.h"
#include "testserver/ProfileRoutes.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Clan.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"

// The HUD fixture's in-game scene with both alliance menus, the profile menu, and on the world server
// the world's alliance table (emptied of the generated alliances) with the membership and profile
// routes on it; the chat server files alliance messages by that table and knows the tokens
// "player-<id>". I am MY_ID (capital at 12-7) in no alliance, with myPoints points. The alliances, in
// table order:
//   BBB "Bears", OPEN, leader BEA (unit at 40-40), members BOB and BUD, 0 points needed
//   CCC "Cats", INVITE, leader CID (unit at 13-7, next to my capital)
//   FUL "Full", OPEN, leader FAY (unit at 20-20) and 19 members: 20 with the leader, the maximum
//   HIG "High", OPEN, leader HAL (unit at 60-60), 100 points needed
// IVY is in no alliance. Client and server hold the same records; loadClans copies the table again.
class AllianceFixture : public HudFixture {
protected:
    static constexpr int64_t BEA = 20, BOB = 21, BUD = 22, CID = 30, FAY = 40, HAL = 60, IVY = 70;

    // Each text echoes its key or a short form of it, so an expectation shows which text was
    // chosen, and {0} shows the argument that was filled in: "minimumtextlength {0}" with 3 reads
    // "minimumtextlength 3".
    static constexpr const char* TEXTS = R"({
        "minimumtextlength": "minimumtextlength {0}",
        "naming-restrictions": "naming-restrictions",
        "clantag-restrictions": "clantag-restrictions",
        "clantag-taken-error": "clantag-taken-error",
        "kick-period-over-warning": "kick-period-over-warning",
        "kick_player_confirmation": "kick {0}",
        "kick_player_confirmation_desc": "really kick {0}",
        "leave-vellmark-confirmation": "leave {0}",
        "leave-vellmark-confirmation_desc": "really leave {0}",
        "all-invitations-revoked": "all-invitations-revoked",
        "clanstatus_open": "clanstatus_OPEN",
        "clanstatus_invite": "clanstatus_INVITE",
        "owner": "owner",
        "member": "member",
        "lasttimeonline": "lasttimeonline {0}",
        "yearsago": "{0} years ago",
        "ok": "ok",
        "cancel": "cancel"
    })";

    // The base scene comes first, because g, servers, eng, ig and hud are used from here on. The
    // players are added before loadClans, which gives an alliance to those players the client
    // already knows.
    void SetUp() override {
        HudFixture::SetUp();
        useTexts(TEXTS);
        g->soundStorage->clanJoin.clip_DE = engine::AudioClip{"clanJoin", 0.1f};
        testserver::ChatServer& chat = servers->chatServer();
        // "player-20" is cut after its seven-character prefix and gives 20; a token without the
        // prefix names nobody. What follows the prefix must start with a number, since stoll
        // throws on other text.
        chat.setVerifier([](std::string_view token) -> std::optional<int64_t> {
            const std::string prefix = "player-";
            if (token.substr(0, prefix.size()) != prefix) return std::nullopt;
            return std::stoll(std::string(token.substr(prefix.size())));
        });
        for (const auto& a : table().all()) table().remove(a["tag"].get<std::string>());
        table().joinChat(chat);

        addPlayer(BEA, "Bea", 500, "40-40");
        addPlayer(BOB, "Bob", 300, "41-40");
        addPlayer(BUD, "Bud", 200, "42-40");
        addPlayer(CID, "Cid", 100, "13-7");
        addPlayer(FAY, "Fay", 100, "20-20");
        addPlayer(HAL, "Hal", 100, "60-60");
        addPlayer(IVY, "Ivy", 100, "70-70");
        nlohmann::json full = nlohmann::json::array();
        // The ids run from 41 to 59, nineteen in number, and stop just before HAL at 60. With FAY
        // as leader the alliance has 20 people. The empty hex gives these members no unit.
        for (int64_t id = FAY + 1; id < FAY + 20; ++id) {
            addPlayer(id, "F" + std::to_string(id), 10, "");
            full.push_back(id);
        }
        // The last two arguments are the status, 0 for open and 1 for by invitation, and the
        // points needed to join.
        table().insert(clan("BBB", "Bears", BEA, {BOB, BUD}, 0, 0));
        table().insert(clan("CCC", "Cats", CID, {}, 1, 0));
        table().insert(clan("FUL", "Full", FAY, full, 0, 0));
        table().insert(clan("HIG", "High", HAL, {}, 0, 100));

        testserver::ClanRoutes::Settings s;
        s.defaultPlayerId = MY_ID;
        // Runs when the routes ask for a player, so it locks the map that addPlayer writes. My own
        // record is not in that map: it is built at each call from myPoints, which lets
        // setMyPoints take effect at the next lookup. An unknown id gives no record.
        s.playerRecord = [this](int64_t id) -> std::optional<nlohmann::json> {
            std::lock_guard lock(recordsMutex);
            if (id == MY_ID)
                return nlohmann::json{{"playerId", MY_ID},
                                      {"pointsFromLastRound", myPoints.load()},
                                      {"cities", {{{"p", CAPITAL_HEX}}}}};
            const auto it = serverPlayers.find(id);
            return it == serverPlayers.end() ? std::nullopt : std::optional(it->second);
        };
        // Reads the atomic at each call instead of capturing a number, so a later setRound is seen
        // by routes that are already installed.
        s.currentRound = [this] { return round.load(); };
        s.clock = [] { return ActionFixtureClock::now(); };
        clanRoutes = std::make_unique<testserver::ClanRoutes>(table(), &chat, s);
        clanRoutes->install(servers->worldServer());
        testserver::ProfileRoutes::Settings p;
        p.defaultPlayerId = MY_ID;
        profileRoutes = std::make_unique<testserver::ProfileRoutes>(table(), nullptr, p);
        profileRoutes->install(servers->worldServer());

        engine::GameObject* menus = eng->createObject("AllianceMenus");
        directory = VellmarksMenu::build(*menus);
        own = VellmarkMenu::build(*menus);
        // The in-game object and the HUD hold the same directory, so a test sees one menu
        // whichever of them opens it.
        ig->vellmarksMenu = directory;
        hud->vellmarksMenu = directory;
        hud->vellmarkMenu = own;
        ig->profileMenu = ProfileMenu::build(*menus);
        // Round and alliances are in place before the frame below runs, so nothing in that frame
        // sees the menus with a half-filled world.
        setRound(1);
        loadClans();
        eng->step(0);
    }

    // The menus are closed before the base fixture's teardown, while the objects built in SetUp
    // are still there to be closed.
    void TearDown() override {
        OverlayMenu::closeAll();
        HudFixture::TearDown();
    }

    // A reference to the server's own table, so an insert or remove through it changes the
    // server's state at once. The client does not notice until loadClans runs.
    testserver::ClanTable& table() { return servers->worldState().clans(); }

    // The leader has his own field and is not repeated in players. A count of people is therefore
    // the list's size plus one: 19 listed players make an alliance of 20.
    static nlohmann::json clan(const std::string& tag, const std::string& name, int64_t leader,
                               const nlohmann::json& players, int status, int minPoints) {
        return {{"tag", tag},
                {"name", name},
                {"leader", leader},
                {"flag", 1},
                {"flagBackground", 2},
                {"text", name + " text"},
                {"rank_points", 100},
                {"minPoints", minPoints},
                {"clanStatus", status},
                {"players", players},
                {"invitedPlayers", nlohmann::json::array()}};
    }

    // A player on the client and on the server; his unit stands on hex ("" none).
    void addPlayer(int64_t id, const std::string& name, int points, const std::string& hex) {
        // Client and server read this one record, which keeps them from drifting apart. Calling
        // again with a known id replaces the player on both sides.
        nlohmann::json record = {{"playerId", id},  {"username", name}, {"pointsFromLastRound", points},
                                 {"profilepic", 3}, {"lastLogin", 1},   {"units", nlohmann::json::array()}};
        // Item1 is ten times the player's id, which keeps it distinct between players: 200 for
        // BEA, 210 for BOB.
        if (!hex.empty()) record["units"].push_back({{"Item1", id * 10}, {"Item2", hex}, {"Item4", 0}});
        {
            std::lock_guard lock(recordsMutex);
            serverPlayers[id] = record;
        }
        std::string error;
        // The client's player is read from the JSON by the same serializer settings the class
        // offers for real data. A record that does not read fails the test here, but ASSERT_TRUE
        // leaves just this helper: the caller goes on and the server already has the record.
        auto player = Player::playerJsonSerializerSettings.tryRead(record, &error);
        ASSERT_TRUE(player) << error;
        GameStateLoader::currState->players.insert_or_assign(id, player);
    }

    // The client's alliances and every player's alliance as the server's table has them.
    void loadClans() {
        // Clearing first drops alliances that the server no longer has. The Clan objects are
        // replaced and not updated, so a pointer taken before this call does not follow the
        // change.
        auto& s = *GameStateLoader::currState;
        s.clans.clear();
        for (const auto& c : Clan::readList(table().all(), jsonread::Path{}))
            s.clans.insert_or_assign(c->tag, c);
        // Goes over every player the client knows and not just the members, so a tag or an
        // invitation that the server has dropped does not linger on a player.
        for (auto& [id, player] : s.players) {
            player->clan = table().clanOf(id);
            player->invitations = table().invitationsOf(id);
        }
    }

    void setRound(int32_t r) {
        round = r;
        GameStateLoader::currState->current_GLOBAL_Round = r;
    }
    // Both sides must agree, or menu and server would judge the points needed differently: with 99
    // both find me one short of the 100 that "High" asks for.
    void setMyPoints(int32_t points) {
        myPoints = points;
        me().pointsFromLastRound = points;
    }

    // The texts of the directory's rows, in list order.
    std::vector<std::string> rowNames() const {
        std::vector<std::string> out;
        for (PlayerOrVellmarkElement* row : rows(directory->clanListParent)) out.push_back(text(row->name));
        return out;
    }
    // Looks at direct children and skips those already destroyed, which can still hang on the
    // parent. A null parent gives an empty list, so a menu part that was not made reads as having
    // no rows.
    static std::vector<PlayerOrVellmarkElement*> rows(engine::GameObject* parent) {
        std::vector<PlayerOrVellmarkElement*> out;
        if (!parent) return out;
        for (engine::GameObject* child : parent->children())
            if (!child->isDestroyed())
                if (auto* row = child->getComponent<PlayerOrVellmarkElement>()) out.push_back(row);
        return out;
    }
    static std::vector<std::string> memberTexts(engine::GameObject* parent) {
        std::vector<std::string> out;
        for (PlayerOrVellmarkElement* row : rows(parent))
            out.push_back(text(row->name) + " " + text(row->memberText));
        return out;
    }
    // Goes through the button and not through a menu method, so the test also covers the wiring of
    // the click. The row's object must carry a Button.
    static void tap(PlayerOrVellmarkElement* row) {
        row->gameObject().getComponent<engine::Button>()->click();
    }
    static bool shown(const engine::GameObject* o) { return o && o->activeSelf(); }
    static bool shown(const engine::Component* c) { return c && c->gameObject().activeSelf(); }

    std::optional<std::string> myTag() { return me().clan; }

    // The world server's status for a request of mine, sent past the menus.
    int statusOf(const std::string& route, const std::optional<nlohmann::json>& body) {
        // Zero stands for "no answer yet", which is what the wait below tests for. The callback
        // shares ownership of the number, so an answer that comes after the wait has given up
        // still writes to living memory. In that case the expectation fails and 0 is returned.
        Asker* asker = newAsker();
        auto status = std::make_shared<int>(0);
        asker->requestWithCallbackOnMe(
            false, route, [status](const WebanswerSmall& a) { *status = a.responseCode; },
            body ? std::optional(body->dump()) : std::nullopt, true, std::vector<int32_t>{400, 403, 429});
        EXPECT_TRUE(pumpUntil([status] { return *status != 0; }));
        return *status;
    }

    std::unique_ptr<testserver::ClanRoutes> clanRoutes;
    std::unique_ptr<testserver::ProfileRoutes> profileRoutes;
    // Guards serverPlayers, which the test fills while the routes may be looking a player up.
    std::mutex recordsMutex;
    std::map<int64_t, nlohmann::json> serverPlayers;
    // Atomic because setMyPoints writes it without taking recordsMutex.
    std::atomic<int32_t> myPoints{100};
    std::atomic<int32_t> round{1};
    // Plain pointers without ownership: both menus are built under the "AllianceMenus" object of
    // the scene.
    VellmarksMenu* directory = nullptr;
    VellmarkMenu* own = nullptr;
};
