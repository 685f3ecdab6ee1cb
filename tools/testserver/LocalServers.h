#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "testserver/AccountRoutes.h"
#include "testserver/ActionRoutes.h"
#include "testserver/CampaignRoutes.h"
#include "testserver/Certificates.h"
#include "testserver/ChatRoutes.h"
#include "testserver/ChatServer.h"
#include "testserver/ClanRoutes.h"
#include "testserver/DevRoutes.h"
#include "testserver/ProfileRoutes.h"
#include "testserver/ShopRoutes.h"
#include "testserver/TestServer.h"
#include "testserver/WorldListRoutes.h"
#include "testserver/WorldStateRoutes.h"

namespace testserver {

// The local main server, one world server with its chat server and the campaign server, with one certificate authority made at
// start-up, as the tests and the program's default run use them. They answer the routes the client needs so
// far with small fixed documents; the world server serves a whole generated world (worldState). Tests script
// or replace any route.
class LocalServers {
public:
    // Starts the servers on free loopback ports (or the given ones).
    explicit LocalServers(int mainPort = 0, int worldPort = 0, int chatPort = 0);
    ~LocalServers();

    TestServer& mainServer() { return main; }
    TestServer& worldServer() { return world; }
    // Where the campaign world of "startSingleplayer" points; its level routes are served once
    // serveAccountsAndWorlds ran.
    TestServer& campaignServer() { return campaign; }
    // The world's chat port; its tokens verify once serveAccountsAndWorlds ran.
    ChatServer& chatServer() { return chat; }
    // The generated world the world server answers the world-state load from.
    WorldStateRoutes& worldState() { return worldStateRoutes; }
    const std::filesystem::path& caFile() const { return certs.caFile(); }

    // The whole road of the program's default run: accounts with signed tokens, the shop, the world
    // list (the generated world among sample worlds) and the world server checking the accounts'
    // tokens, with the player-action and unit-order routes on the own record of the generated world.
    // That record is taken from the generated world at the first world load of a player (again when
    // another player loads) and then served as the actions left it. Tests that script their own
    // routes leave it out. Call once, before the first request.
    void serveAccountsAndWorlds(int64_t nowMs);
    // The program's local run: serves accounts and worlds, then seeds the one signed-in account it plays,
    // "LocalPlayer", which has development rights, has finished the first campaign level and is spawned
    // and alive on the generated world. What the program stores before its first request to sign in.
    // newToCampaign: the account has no campaign stars yet, so the login sends it into the campaign.
    struct LocalPlayer {
        std::string loginToken;
        int32_t worldId = 0;
    };
    // Its world settings mark every tutorial done.
    LocalPlayer seedLocalPlayer(int64_t nowMs, bool newToCampaign = false);
    // The same account as the tutorial player: the generated world's tutorial record and what the first
    // tutorial meets on the map, no stored tutorial stages.
    LocalPlayer seedTutorialPlayer(int64_t nowMs);
    // The remote settings text that server ("main", "world" or "campaign") gives that account, also
    // before the account signs in.
    void setAccountSettings(const std::string& server, int64_t playerId, std::string text);
    std::optional<std::string> accountSettings(const std::string& server, int64_t playerId);
    // That account's world settings mark every tutorial done, as a player who has played them all.
    void markTutorialsDone(int64_t playerId);
    // Set by serveAccountsAndWorlds; null before.
    AccountRoutes* accounts() { return accountRoutes.get(); }
    ShopRoutes* shop() { return shopRoutes.get(); }
    ActionRoutes* actions() { return actionRoutes.get(); }
    ChatRoutes* chats() { return chatRoutes.get(); }
    CampaignRoutes* campaignRoutes() { return campaignLevels.get(); }
    // "collectPirateLoot" and the development routes on the same record; set by serveAccountsAndWorlds.
    DevRoutes* devRoutes() { return devRoutesPart.get(); }
    // The profile and invitation routes on the world's alliance table (worldState().clans()).
    ProfileRoutes* profiles() { return profileRoutes.get(); }

    // The account the editor login signs in with, made by serveAccountsAndWorlds: development rights,
    // alive on the generated world, and a password drawn at random for this run, kept only here (in
    // memory) for the program to hand to the editor login. None before.
    struct DeveloperLogin {
        std::string username;
        std::string password;
        int64_t playerId = 0;
    };
    static constexpr const char* DEVELOPER_NAME = "Developer";
    const std::optional<DeveloperLogin>& developerLogin() const { return developer; }

    // {"main": port, "world": port, "chat": port, "campaign": port, "caFile": path}, written whole (temporary file, then
    // rename).
    void writePortFile(const std::filesystem::path& file) const;

    // The main server's configuration document served at "open/getConfig": its payment items are the
    // shop's products (ShopRoutes::defaultProducts), the outside payment provider is off.
    static std::string defaultConfigDocument();

private:
    void addSettingsRoutes(TestServer& server);
    // The chat routes on the world server, the generated alliances on the chat server and a few
    // messages in its history.
    void seedChat(int64_t nowMs);

    Certificates certs;
    TestServer main;
    TestServer world;
    ChatServer chat;
    TestServer campaign;
    WorldStateRoutes worldStateRoutes;
    std::unique_ptr<AccountRoutes> accountRoutes;
    std::unique_ptr<ShopRoutes> shopRoutes;
    std::unique_ptr<WorldListRoutes> worldListRoutes;
    std::unique_ptr<ActionRoutes> actionRoutes;
    std::unique_ptr<ChatRoutes> chatRoutes;
    std::unique_ptr<DevRoutes> devRoutesPart;
    std::unique_ptr<ProfileRoutes> profileRoutes;
    std::unique_ptr<ClanRoutes> clanRoutes;
    std::unique_ptr<CampaignRoutes> campaignLevels;
    std::optional<DeveloperLogin> developer;
    // The players whose first world load takes the tutorial record.
    std::shared_ptr<std::set<int64_t>> tutorialPlayers = std::make_shared<std::set<int64_t>>();
    std::mutex settingsMutex;
    // Remote settings text per server and per account ("player:" id; before the accounts exist, or for
    // a token that names none, the "Authorization" header text).
    std::map<std::string, std::map<std::string, std::string>> settings;
    std::string settingsOwner(const RecordedRequest& r) const;
};

}  // namespace testserver
