/*
 * Puts a client scene and a local world server on the same player record, so that a controller's
 * action runs from the client through HTTP to the server's checks and back. SetUp builds this in a
 * fixed order: configuration, global managers, server address, clock and routes, loaded state,
 * then the controllers. Tests act on the controllers, wait with waitForAnswers, and look at the
 * record, the recorded request bodies, the sounds, the warning toast or the analytics events. Both
 * sides take their time from the engine, and TearDown cuts the server off from it first.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/net/NetworkManager.h"
#include "core/ui/SmartText.h"
#include "engine/AudioLog.h"
#include "engine/ui/RichText.h"
#include "interaction/EventBar.h"
#include "guidance/IG.h"
#include "platform/FakeAnalytics.h"
#include "support/LocalServerFixture.h"
#include "testserver/ActionRoutes.h"
#include "world/actions/BuildingController.h"
#include "world/actions/CraftingController.h"
#include "world/actions/FlagController.h"
#include "world/actions/GoldenPassController.h"
#include "world/actions/ResearchController.h"
#include "world/actions/TuppesController.h"
#include "world/actions/UnitTrainController.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

// The in-game scene of the action controllers against the local world server: the fixture's world
// configuration, my record (id 7, two cities, see city()) loaded on the client and held by the server's
// action routes, which check every request against it, the rules context of the loaded world, the
// toasts, the sounds and the event bar. The server's clock is the engine's.
class ActionFixture : public LocalServerFixture {
protected:
    // The record, the loaded player and the global manager share this id; me() and loadMyRecord()
    // rely on it.
    static constexpr int64_t MY_ID = 7;
    static constexpr int64_t CAPITAL = 500;
    static constexpr int64_t TOWN = 501;
    static constexpr const char* CAPITAL_HEX = "12-7";
    static constexpr const char* TOWN_HEX = "20-21";

    // A missing file yields an empty text, on which the parser throws, so a wrong data path shows
    // up at once.
    static nlohmann::json configDocument() {
        std::ifstream in(std::string(TEST_DATA_DIR) + "/worldconfig/worldconfig.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto doc = nlohmann::json::parse(ss.str());
        // Two helmets, so that equipping one can take the other off.
        doc["items"][1]["category"] = 0;
        return doc;
    }

    // The hex must be written "x-y" with plain non-negative numbers, because it is split at the
    // first dash.
    static nlohmann::json city(int64_t id, const std::string& hex, int64_t now) {
        using nlohmann::json;
        json buildings = json::array();
        // Every building at level 1 but the storage at 3 (room for 2,500) and the capital's farm at 2.
        for (int type = 0; type <= 10; ++type) {
            const int level = type == 3 ? 3 : (type == 0 && id == CAPITAL ? 2 : 1);
            buildings.push_back({{"buildingType", type}, {"level", level}});
        }
        const int x = std::stoi(hex.substr(0, hex.find('-')));
        const int y = std::stoi(hex.substr(hex.find('-') + 1));
        // The city owns its own hex and the one with x one higher: "12-7" gives "12-7" and "13-7".
        // Both hexes of this fixture's cities start with an even distance between them, so the
        // fields do not overlap.
        json owned = {hex, std::to_string(x + 1) + "-" + std::to_string(y)};
        // Each local storage starts at 2,000, which is 500 below the room of the level 3 storage,
        // so there is stock to spend and some space for gains. "iCa" is true for the city with the
        // id CAPITAL and false for the town.
        return {{"p", hex},
                {"i", id},
                {"name", "city" + std::to_string(id)},
                {"h", 100},
                {"pp", 0},
                {"iC", true},
                {"iCa", id == CAPITAL},
                {"claimedforNextRound", hex},
                {"cF", owned},
                {"l", 1},
                {"cityResources",
                 {{"last_update_realtime", now},
                  {"global_resource_boni", {1, 1, 1, 1, 1, 1}},
                  {"global_resource_civ_boni", {0, 0, 0, 0, 0, 0}},
                  {"local_resource_storages", {2000, 2000, 2000}},
                  {"local_resource_boni", {1, 1, 1}},
                  {"local_resource_civ_boni", {0, 0, 0}}}},
                {"buildings", buildings},
                {"buildingInUpgrade", json::array()},
                {"flag", nullptr},
                {"pt", 0}};
    }

    static nlohmann::json myRecord(int64_t now) {
        using nlohmann::json;
        json flags = json::array();
        // Indexed by type, then level: 7 types with 4 levels each. Item2 is 4 at level 0 and 1 at
        // the three levels above.
        for (int type = 0; type < 7; ++type) {
            json levels = json::array();
            for (int level = 0; level < 4; ++level)
                levels.push_back({{"Item1", 0}, {"Item2", level == 0 ? 4 : 1}});
            flags.push_back(levels);
        }
        json items = json::array();
        // Eight rows of four numbers; the braces make one inner array per series.
        for (int series = 0; series < 8; ++series) items.push_back({2, 1, 0, 0});
        json science = json::array();
        // -1 stands for research not done, so apart from entry 0 the player starts without any.
        for (int r = 0; r < 68; ++r) science.push_back(-1);
        science[0] = 0;  // army size
        // Both explorers start with finishAt 0 and no loot, so neither is on a journey.
        auto explorer = [](int id) {
            return json{{"id", id},
                        {"xp", 0},
                        {"level", 0},
                        {"finishAt", 0},
                        {"destination", "0-0"},
                        {"chestLoot", nullptr}};
        };
        // The global rates are 0, so the stocks start from known amounts: 5,000 of the first four
        // resources, 500 of the fifth and none of the sixth. The crafting storage holds sixteen
        // entries of 100. Tests can compute expected balances from these numbers.
        return {{"$type", "YOU"},
                {"playerId", MY_ID},
                {"username", "me"},
                {"civ", 0},
                {"happiness", 0},
                {"pointsFromLastRound", 100},
                {"equippedItems", json::array()},
                {"flags", flags},
                {"playerResources",
                 {{"last_update_realtime", now},
                  {"global_resource_storage", {5000, 5000, 5000, 5000, 500, 0}},
                  {"global_resource_rates", {0, 0, 0, 0, 0, 0}},
                  {"global_resource_science_boni", {1, 1, 1, 1, 1, 1}},
                  {"global_resource_pass_boni", {1, 1, 1, 1, 1, 1}},
                  {"local_resource_science_boni", {1, 1, 1}},
                  {"local_resource_pass_boni", {1, 1, 1}},
                  {"crafting_resource_storage", json(std::vector<int64_t>(16, 100))}}},
                {"pass", {{"Item1", 1}, {"Item2", -1}, {"Item3", 0}, {"Item4", -1}, {"Item5", 30}}},
                {"statistic", json::object()},
                {"chestmatrix", {{{0, 0, 0}}}},
                {"tuppi", {explorer(0), explorer(1)}},
                {"items", items},
                {"scienceLevel", science},
                {"usedArmysize", 0},
                {"usedWarlords", 0},
                {"usedSettlersize", 0},
                {"runningResearch", json::array()},
                {"cities", {city(CAPITAL, CAPITAL_HEX, now), city(TOWN, TOWN_HEX, now)}}};
    }

    void SetUp() override {
        // The base set-up comes first because the engine, the servers and the global object used
        // below come from it.
        LocalServerFixture::SetUp();
        engine::AudioLog::clear();
        config = configDocument();
        std::string error;
        // A failed ASSERT here ends SetUp and GoogleTest skips the test body, though TearDown
        // still runs.
        ASSERT_TRUE(ConfigManager::initWorldConfig(config, 1, &error)) << error;

        engine::GameObject& keep = g->gameObject();
        g->globalMeManager = keep.addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        g->toastManager = ToastManager::build(keep);
        g->soundStorage = keep.addComponent<SoundStorage>();
        // Gives each listed sound a short clip named after its field. The audio log records clip
        // names, so this is what lets played() tell the sounds apart.
        for (const auto& [sound, name] : soundNames())
            (g->soundStorage->*sound).clip_DE = engine::AudioClip{name, 0.1f};
        g->mainSoundSystem = MainSoundSystem::build(keep);

        GameServerInstanceElement::GameServerInstance world;
        // The client is pointed at the port the local world server is actually listening on.
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        net->setGameServer(world, "world-token");

        // Read once and used for both records, so the client and the server start with the same
        // timestamps.
        const int64_t now = eng->nowMs();
        // Must come before the routes are built: until an engine is set, the clock they read
        // returns 0.
        ActionFixtureClock::set(eng.get());
        // The callback captures nothing and goes through the static clock, so it holds no engine
        // pointer of its own and can still be called after the engine is gone.
        routes = std::make_unique<testserver::ActionRoutes>(
            myRecord(now), config,
            testserver::ActionRoutes::Settings{[] { return ActionFixtureClock::now(); }});
        routes->install(servers->worldServer());

        // loadMyRecord() writes into this state's players, so the state has to exist first.
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        GameStateLoader::currState->current_GLOBAL_Round = 1;
        loadMyRecord(myRecord(now));
        WorldRulesContext::install();

        auto* scene = eng->createObject("InGameScene registry");
        // The object stays inactive while the event bar and the controllers are added, and is
        // switched on once they are complete. A controller therefore does not start up beside
        // others that are still missing.
        scene->setActive(false);
        ig = scene->addComponent<IG>();
        ig->eventBar = scene->addComponent<EventBar>();
        buildings = BuildingController::build(*scene, *ig);
        research = ResearchController::build(*scene, *ig);
        crafting = CraftingController::build(*scene, *ig);
        flags = FlagController::build(*scene, *ig);
        pass = GoldenPassController::build(*scene, *ig);
        tuppes = TuppesController::build(*scene, *ig);
        training = UnitTrainController::build(*scene, *ig);
        scene->setActive(true);
        // One frame with no time passing lets the scene start without moving the clock.
        eng->step(0);
        // Drops sounds from the start-up, so played() counts from the beginning of the test.
        engine::AudioLog::clear();
    }

    void TearDown() override {
        // The server reads the engine's clock: no read runs once the engine goes.
        ActionFixtureClock::set(nullptr);
        // The engine goes while the rules context and the loaded state still exist, so objects
        // being destroyed can still reach them. The controller pointers of this fixture are
        // invalid from here on.
        eng.reset();
        WorldRulesContext::uninstall();
        GameStateLoader::currState.reset();
        LocalServerFixture::TearDown();
    }

    // Replaces my loaded record.
    void loadMyRecord(const nlohmann::json& record) {
        std::string error;
        // The record goes through the client's own JSON reader, as text from the server would. If
        // it cannot be read, the ASSERT leaves this method and the player loaded before stays in
        // place.
        auto me = Player::playerJsonSerializerSettings.tryRead(record, &error);
        ASSERT_TRUE(me) << error;
        GameStateLoader::currState->players.insert_or_assign(MY_ID, me);
    }
    // The same record on the client and on the server.
    void useRecord(const nlohmann::json& record) {
        // Both sides must change together: the server checks requests against its own copy, so a
        // record changed on the client alone could have a valid action refused.
        loadMyRecord(record);
        routes->setRecord(record);
    }

    LocalMe& me() { return PlayerManager::getMyself(); }
    // The loaded record must contain the city with the id CAPITAL, because the lookup result is
    // dereferenced directly.
    RealtimeCity& capital() { return *me().realtimeCities.tryGet(CAPITAL); }

    // The server's answers to `route` so far, as the server recorded the bodies.
    std::vector<nlohmann::json> bodies(const std::string& route) const {
        std::vector<nlohmann::json> out;
        // Reads what the client sent, in the order the server lists it. A body that is not JSON
        // throws, so use this for routes that take one.
        for (const auto& r : servers->worldServer().requests(route))
            out.push_back(nlohmann::json::parse(r.body));
        return out;
    }
    using LocalServerFixture::waitForAnswers;
    // The world server recorded `n` requests of `route`, and every answer has been handled since.
    testing::AssertionResult waitForAnswers(const std::string& route, size_t n) {
        // Calls the base version with the world server filled in. The using-declaration above
        // keeps that longer form available, since this overload would otherwise hide it.
        return LocalServerFixture::waitForAnswers(servers->worldServer(), route, n);
    }

    using SoundMember = SoundStorage::Sound SoundStorage::*;
    static const std::vector<std::pair<SoundMember, std::string>>& soundNames() {
        // Pointers to members tie a field to its name, so one table serves both for setting up the
        // clips and for looking them up. A sound has to be listed here before played() can count
        // it.
        static const std::vector<std::pair<SoundMember, std::string>> names = {
            {&SoundStorage::buildingStart, "buildingStart"},
            {&SoundStorage::buildingFinishedNotification, "buildingFinishedNotification"},
            {&SoundStorage::gemUsage, "gemUsage"},
            {&SoundStorage::researchStart, "researchStart"},
            {&SoundStorage::unitResearched, "unitResearched"},
            {&SoundStorage::otherResearched, "otherResearched"},
            {&SoundStorage::tuppesFinish, "tuppesFinish"},
            {&SoundStorage::tuppesSend, "tuppesSend"},
            {&SoundStorage::itemCraft, "itemCraft"},
            {&SoundStorage::itemEquip, "itemEquip"},
            {&SoundStorage::unitStart, "unitStart"},
            {&SoundStorage::questClaim, "questClaim"},
            {&SoundStorage::resourceUpgrade, "resourceUpgrade"},
        };
        return names;
    }
    static std::string clipName(SoundMember sound) {
        for (const auto& [member, name] : soundNames())
            if (member == sound) return name;
        return "";
    }
    // How often the sound started since the last clear of the audio log.
    static int played(SoundMember sound) {
        int n = 0;
        // Compares by clip name and counts starts, so a sound started twice gives 2 even if the
        // first has not finished.
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == clipName(sound) ? 1 : 0;
        return n;
    }

    std::string warningText() const {
        engine::GameObject* toast = g->toastManager->messageWarning.get();
        // Gives an empty text both when no warning was built and when it is hidden, so an old
        // message is not taken for a current one.
        if (!toast || !toast->activeSelf()) return "";
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }
    const std::vector<platform::FakeAnalytics::Event>& analytics() const {
        return doubles->doubles().analytics.events();
    }

    // The engine's clock for the server's threads.
    struct ActionFixtureClock {
        // Guards the engine pointer, which the test thread sets and the server's threads read.
        static inline std::mutex lock;
        static inline engine::Engine* engine = nullptr;
        static void set(engine::Engine* e) {
            std::lock_guard hold(lock);
            engine = e;
        }
        static int64_t now() {
            std::lock_guard hold(lock);
            // The lock is held during the read itself, not just while the pointer is fetched.
            // set(nullptr) therefore waits for a running read, and the engine can be destroyed
            // once it returns. Without an engine the time is 0.
            return engine ? engine->nowMs() : 0;
        }
    };

    // The same document initialises the client's rules and is passed to the server's routes, so
    // prices and limits agree on both sides.
    nlohmann::json config;
    std::unique_ptr<testserver::ActionRoutes> routes;
    // This pointer and the controllers below do not own anything; the objects belong to the scene
    // and last as long as the engine.
    IG* ig = nullptr;
    BuildingController* buildings = nullptr;
    ResearchController* research = nullptr;
    CraftingController* crafting = nullptr;
    FlagController* flags = nullptr;
    GoldenPassController* pass = nullptr;
    TuppesController* tuppes = nullptr;
    UnitTrainController* training = nullptr;
};
