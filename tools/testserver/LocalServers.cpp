/*
 * Runs the main, world, campaign and chat servers in one process and joins the route objects
 * behind them. The constructor installs the basic routes and starts the servers.
 * serveAccountsAndWorlds then builds the account, shop, chat, action, profile and alliance parts,
 * which reach each other through callbacks holding plain pointers into this object. The seed
 * functions call it first and add a player on top. Remote settings sit in one map under
 * settingsMutex, keyed by server name and then by owner.
 */
#include "testserver/LocalServers.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace testserver {

LocalServers::LocalServers(int mainPort, int worldPort, int chatPort)
    : main("main", certs),
      world("world", certs),
      campaign("campaign", certs),
      worldStateRoutes(WorldRecipe{}, WorldStateRoutes::fixtureConfigDocument()) {
    worldStateRoutes.install(world);
    main.handle("open/getConfig", [](const RecordedRequest&) { return Reply{200, defaultConfigDocument()}; });
    addSettingsRoutes(main);
    addSettingsRoutes(world);
    addSettingsRoutes(campaign);
    // Started only once the basic routes are in place, so that the first request finds them.
    main.start(mainPort);
    world.start(worldPort);
    campaign.start(0);
    chat.start(chatPort);
    // The callback keeps a pointer to a member, so this object must stay at one address while the
    // servers run; its mutex already rules out copying and moving.
    const WorldStateRoutes* state = &worldStateRoutes;
    chat.setRound([state] { return state->currentRound(); });
}

void LocalServers::serveAccountsAndWorlds(int64_t nowMs) {
    // accountRoutes doubles as the mark that everything below was built. A second call changes
    // nothing and its nowMs is ignored. The callbacks depend on this, since building the parts
    // anew would leave their pointers dangling.
    if (accountRoutes) return;
    AccountRoutes::Settings settings;
    settings.tokenKey = AccountRoutes::randomKey();
    settings.worldPort = world.port();
    settings.chatPort = chat.port();
    accountRoutes = std::make_unique<AccountRoutes>(settings);
    accountRoutes->install(main);
    shopRoutes = std::make_unique<ShopRoutes>(*accountRoutes);
    for (ShopRoutes::Product& product : ShopRoutes::defaultProducts())
        shopRoutes->addProduct(std::move(product));
    shopRoutes->install(main);
    worldListRoutes =
        std::make_unique<WorldListRoutes>(*accountRoutes, "127.0.0.1", world.port(), chat.port());
    worldListRoutes->installMain(main);
    // The sample list names the generated world; its record comes last so it is the one joined.
    worldListRoutes->addSampleWorlds(nowMs);
    worldListRoutes->addWorld(worldStateRoutes.instanceRecord("127.0.0.1", world.port(), chat.port()));
    AccountRoutes* accounts = accountRoutes.get();
    worldStateRoutes.setVerifier([accounts](std::string_view token) { return accounts->verifyToken(token); });
    // Civilisations are bought on the main server and chosen on the world server.
    accountRoutes->setCivPrices(worldStateRoutes.civPrices());
    // A missing account, a record without "ownedCivs" and a value that is no array all count as
    // owning nothing. contains() must come before [] on the const record, which may not be used
    // with an absent key.
    worldStateRoutes.setCivOwnership([accounts](int64_t player, int32_t civ) {
        const auto record = accounts->record(player);
        if (!record || !record->contains("ownedCivs") || !(*record)["ownedCivs"].is_array()) return false;
        const auto& owned = (*record)["ownedCivs"];
        return std::find(owned.begin(), owned.end(), nlohmann::json(civ)) != owned.end();
    });
    chat.setVerifier([accounts](std::string_view token) { return accounts->verifyToken(token); });
    seedChat(nowMs);

    // The campaign levels on their own server, which the campaign world of "startSingleplayer" names.
    CampaignRoutes::Settings campaignSettings;
    campaignLevels = std::make_unique<CampaignRoutes>(*accountRoutes, std::move(campaignSettings));
    campaignLevels->install(campaign);
    accountRoutes->setCampaignWorld({{"id", 0},
                                     {"name", "Campaign"},
                                     {"startedAt", 0},
                                     {"roundTimer", "0 0 0"},
                                     {"serverState", 3},
                                     {"freeSpawnPlaces", 1},
                                     {"gameServerType", 1},
                                     {"port", campaign.port()}});

    WorldStateRoutes* state = &worldStateRoutes;
    const WorldRecipe& recipe = worldStateRoutes.recipe();
    // The actions begin with the default player's record. The first world load replaces it,
    // because the seed below starts without a player.
    actionRoutes = std::make_unique<ActionRoutes>(
        worldStateRoutes.world().ownRecord(recipe.defaultPlayerId, nowMs),
        nlohmann::json::parse(worldStateRoutes.configDocument()),
        ActionRoutes::Settings{[state] { return state->now(); }, false, false, recipe.rounds});
    actionRoutes->install(world);
    actionRoutes->showAlliancesOf(&worldStateRoutes.clans());
    devRoutesPart = std::make_unique<DevRoutes>(
        *actionRoutes, worldStateRoutes, nlohmann::json::parse(worldStateRoutes.configDocument()),
        [accounts](const RecordedRequest& r) { return accounts->callerOf(r); });
    devRoutesPart->install(world);
    // The editor login's account; its password lives only in this run's memory.
    DeveloperLogin dev{DEVELOPER_NAME, AccountRoutes::randomKey(), 0};
    dev.playerId = accountRoutes->addAccount(dev.username, dev.password);
    devRoutesPart->addDeveloper(dev.playerId);
    accountRoutes->setJoinStatus(dev.playerId, recipe.worldId, WorldStateRoutes::SPAWNEDANDALIVE);
    worldStateRoutes.setStanding(dev.playerId, WorldStateRoutes::SPAWNEDANDALIVE);
    developer = std::move(dev);
    ActionRoutes* actions = actionRoutes.get();
    // The player whose record the actions hold; loads may come from several request threads.
    struct Seed {
        std::mutex mutex;
        std::optional<int64_t> player;
    };
    auto seed = std::make_shared<Seed>();
    auto generator = std::make_shared<const WorldGenerator>(worldStateRoutes.world());
    // Player 5's first load stores the generated record in the actions; a second load by 5 skips
    // that and gets the record with the changes made since. If player 6 loads in between, the
    // actions switch to 6, and 5's next load starts again from the generated record.
    worldStateRoutes.setOwnRecordSource([actions, seed, generator, tutorial = tutorialPlayers](nlohmann::json generated) {
        const auto caller = generated.at("playerId").get<int64_t>();
        // Held until the record is returned, so that another player's load cannot swap it between
        // setRecord and record().
        std::lock_guard lock(seed->mutex);
        if (seed->player != caller) {
            if (tutorial->count(caller))
                generated = generator->tutorialRecord(caller, generated.value("lastLogin", int64_t{0}));
            actions->setRecord(std::move(generated));
            seed->player = caller;
        }
        return actions->record();
    });

    // After the action routes, whose "getClan" knows no alliance.
    ProfileRoutes::Settings profile;
    profile.defaultPlayerId = recipe.defaultPlayerId;
    profile.verifyToken = [accounts](std::string_view token) { return accounts->verifyToken(token); };
    const nlohmann::json others = worldStateRoutes.world().otherPlayers();
    profile.knownPlayer = [accounts, others](int64_t id) {
        if (accounts->record(id)) return true;
        return std::any_of(others.begin(), others.end(),
                           [id](const nlohmann::json& p) { return p.value("playerId", int64_t{-1}) == id; });
    };
    profile.setPicture = [actions](int64_t player, int32_t picture) {
        // The actions hold one player's record at a time. For another player the callback returns
        // false before touching it, so a picture is not written onto the wrong record.
        actions->changeRecord([&](nlohmann::json& record) {
            if (record.value("playerId", int64_t{-1}) != player) return false;
            record["profilepic"] = picture;
            return true;
        });
    };
    profile.chat = &chat;
    profile.currentRound = [state] { return state->currentRound(); };
    profile.clock = [state] { return state->now(); };
    // Without exceptions, unreadable text gives a discarded value, which fails is_object(); the
    // limits then keep the defaults of their Settings, as they do when a key is absent.
    const auto config = nlohmann::json::parse(worldStateRoutes.configDocument(), nullptr, false);
    if (config.is_object() && config.contains("general") && config["general"].is_object())
        profile.maxClanMembers = config["general"].value("maxvellmarkmembers", profile.maxClanMembers);
    profileRoutes = std::make_unique<ProfileRoutes>(worldStateRoutes.clans(), accounts, std::move(profile));
    profileRoutes->install(world);

    // The membership routes on the same table, with the players' points and places as the world
    // serves them.
    ClanRoutes::Settings membership;
    membership.defaultPlayerId = recipe.defaultPlayerId;
    membership.verifyToken = [accounts](std::string_view token) { return accounts->verifyToken(token); };
    // The record held by the actions comes first, since it carries the changes made in this run;
    // the others come from the list read above. A player in neither gives nullopt, even with an
    // account.
    membership.playerRecord = [actions, others](int64_t id) -> std::optional<nlohmann::json> {
        nlohmann::json own = actions->record();
        if (own.value("playerId", int64_t{-1}) == id) return own;
        for (const auto& p : others)
            if (p.value("playerId", int64_t{-1}) == id) return p;
        return std::nullopt;
    };
    membership.currentRound = [state] { return state->currentRound(); };
    membership.clock = [state] { return state->now(); };
    if (config.is_object() && config.contains("general") && config["general"].is_object()) {
        membership.maxClanMembers = config["general"].value("maxvellmarkmembers", membership.maxClanMembers);
        membership.clanKickBlockRounds =
            config["general"].value("clanKickBlockRounds", membership.clanKickBlockRounds);
    }
    clanRoutes = std::make_unique<ClanRoutes>(worldStateRoutes.clans(), &chat, std::move(membership));
    clanRoutes->install(world);
}

LocalServers::LocalPlayer LocalServers::seedLocalPlayer(int64_t nowMs, bool newToCampaign) {
    serveAccountsAndWorlds(nowMs);
    const int64_t me = accountRoutes->addAccount("LocalPlayer");
    devRoutesPart->addDeveloper(me);  // the editor tool's routes work for the local player
    // The two lists differ only in their first entry: 3 for a finished first level, 0 for an
    // account with no stars.
    accountRoutes->patchRecord(me, {{"campaignProgress", newToCampaign ? nlohmann::json{0, 0, 0, 0, 0}
                                                                       : nlohmann::json{3, 0, 0, 0, 0}}});
    const int32_t worldId = worldStateRoutes.recipe().worldId;
    accountRoutes->setJoinStatus(me, worldId, 1);  // spawned and alive
    worldStateRoutes.setStanding(me, WorldStateRoutes::SPAWNEDANDALIVE);
    // Every tutorial done, so that the run opens on the plain map (and its menus open).
    markTutorialsDone(me);
    return {accountRoutes->issueToken(me), worldId};
}

// Builds on seedLocalPlayer and then takes back its finished tutorials. The order matters: an
// erase done first would be undone by markTutorialsDone.
LocalServers::LocalPlayer LocalServers::seedTutorialPlayer(int64_t nowMs) {
    LocalPlayer player = seedLocalPlayer(nowMs);
    const auto me = accountRoutes->verifyToken(player.loginToken);
    {
        std::lock_guard lock(settingsMutex);
        settings[world.name()].erase("player:" + std::to_string(*me));
    }
    // The world-load callback shares this set. The id has to be in it before the player's first
    // load, because repeated loads by the same player no longer consult it.
    tutorialPlayers->insert(*me);
    for (nlohmann::json& e : worldStateRoutes.world().tutorialEntities())
        worldStateRoutes.addStandingEntity(std::move(e));
    return player;
}

// The key must be spelt as in settingsOwner, or "getSettings" would not find the text once the
// player signs in.
void LocalServers::setAccountSettings(const std::string& server, int64_t playerId, std::string text) {
    std::lock_guard lock(settingsMutex);
    settings[server]["player:" + std::to_string(playerId)] = std::move(text);
}

// The vector needs its round brackets to hold seven entries of 100000; braces would give the two
// entries 7 and 100000.
void LocalServers::markTutorialsDone(int64_t playerId) {
    // 100000 is the stage index the client stores for a finished tutorial; 7 tutorials.
    setAccountSettings(world.name(), playerId,
                       nlohmann::json{{"v1-tutorialStages", std::vector<int32_t>(7, 100'000)}}.dump());
}

std::optional<std::string> LocalServers::accountSettings(const std::string& server, int64_t playerId) {
    std::lock_guard lock(settingsMutex);
    // operator[] adds an empty entry for a server not seen before, so even this read changes the
    // map and needs the lock.
    const auto& perServer = settings[server];
    const auto it = perServer.find("player:" + std::to_string(playerId));
    if (it == perServer.end()) return std::nullopt;
    return it->second;
}

// The account id is preferred so that a new token for the same player finds the same text.
// Requests with neither a known player nor a header share the empty key.
std::string LocalServers::settingsOwner(const RecordedRequest& r) const {
    if (accountRoutes)
        if (const auto player = accountRoutes->callerOf(r)) return "player:" + std::to_string(*player);
    return r.header("Authorization").value_or("");
}

void LocalServers::seedChat(int64_t nowMs) {
    const WorldRecipe& recipe = worldStateRoutes.recipe();
    const int64_t me = recipe.defaultPlayerId;
    chatRoutes = std::make_unique<ChatRoutes>(
        chat, [this](std::string_view token) { return accountRoutes->verifyToken(token); }, me);
    chatRoutes->install(world);
    // The chat server files alliance messages by the world's alliance table; the history is seeded for
    // whoever asks first, who is adopted into the first alliance as at a world load.
    ClanTable* clans = &worldStateRoutes.clans();
    clans->joinChat(chat);
    ChatServer* server = &chat;
    // Picks two partners for the seeded messages: the first member of the caller's alliance who is
    // neither the caller nor the default player, and the first member met in another alliance. If
    // caller 7 leads an alliance with players 7 and 9, and 9 is not the default player, ally
    // becomes 9.
    chatRoutes->beforeFirstChats = [server, clans, me, nowMs](int64_t caller) {
        // Adoption comes before clanOf, or a caller without an alliance would have no fellow
        // members to pick from.
        clans->adoptOwnPlayer(caller);
        std::optional<int64_t> ally, other;
        const auto mine = clans->clanOf(caller);
        for (const auto& a : clans->all()) {
            std::vector<int64_t> members;
            if (a.value("leader", int64_t{-1}) >= 0) members.push_back(a["leader"].get<int64_t>());
            for (const auto& m : a.value("players", nlohmann::json::array()))
                if (m.is_number_integer()) members.push_back(m.get<int64_t>());
            const bool own = mine && a["tag"] == *mine;
            for (int64_t id : members) {
                if (own && id != me && id != caller && !ally) ally = id;
                if (!own && !other) other = id;
            }
        }
        // With nobody to pick, the caller fills the ally's place and the next id up the other's:
        // caller 7 gives ally 7 and other 8.
        ChatRoutes::seed(*server, caller, ally.value_or(caller), other.value_or(caller + 1), nowMs);
    };
}

// The route objects are declared after the servers and so are destroyed before them. Stopping all
// four servers first keeps request handlers from running on parts that are already gone.
LocalServers::~LocalServers() {
    chat.stop();
    main.stop();
    world.stop();
    campaign.stop();
}

std::string LocalServers::defaultConfigDocument() {
    const nlohmann::json doc = {
        {"minimalFrontendVersionGoogle", "1.0.0"},
        {"minimalFrontendVersionApple", "1.0.0"},
        {"emergencyDataClearCounter", 0},
        {"xsollaactive", false},
        {"paymentItems", ShopRoutes::paymentItems(ShopRoutes::defaultProducts())},
    };
    return doc.dump();
}

void LocalServers::addSettingsRoutes(TestServer& server) {
    const std::string name = server.name();
    // "saveSettings" keeps the text of {"Item1": text}; "getSettings" gives back the last one kept.
    server.handle("saveSettings", [this, name](const RecordedRequest& r) {
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !body.is_object() || !body.contains("Item1") || !body["Item1"].is_string())
            return Reply{400, "expected {\"Item1\": settings text}", "text/plain; charset=utf-8"};
        // Worked out before locking, so that the account lookup does not run under settingsMutex.
        const std::string owner = settingsOwner(r);
        std::lock_guard lock(settingsMutex);
        settings[name][owner] = body["Item1"].get<std::string>();
        return Reply{200, ""};
    });
    server.handle("getSettings", [this, name](const RecordedRequest& r) {
        const std::string owner = settingsOwner(r);
        std::lock_guard lock(settingsMutex);
        const auto& perServer = settings[name];
        auto it = perServer.find(owner);
        // Never saved and saved as empty look the same to the client: status 200 with no text.
        return Reply{200, it == perServer.end() ? "" : it->second};
    });
}

void LocalServers::writePortFile(const std::filesystem::path& file) const {
    const nlohmann::json doc = {{"main", main.port()},
                                {"world", world.port()},
                                {"chat", chat.port()},
                                {"campaign", campaign.port()},
                                {"caFile", certs.caFile().string()}};
    // The temporary file sits beside the target, so the rename stays within one directory and a
    // program waiting for the ports does not read half-written text.
    const auto tmp = std::filesystem::path(file.string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump() << "\n";
        // Flushed before the check, because a full disk may show only when the buffer is written.
        // A file that could not be opened ends in the same exception, and the target stays
        // untouched. The block then closes the file before the rename, which Windows may refuse on
        // an open one.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, file);
}

}  // namespace testserver
