/*
 * Runs whole loads of a world against a local test server and checks three things: which requests
 * arrived, what state was published and what was left on disk. A load passes through a fixed chain
 * of routes, so request counts tell how far an attempt came and whether it was repeated. Memory,
 * disk and reports carry over from one load to the next within a test; tests with several cases
 * therefore clear the requests or compare with counts taken before the load. Engine time moves
 * only when a test steps it, while answers arrive in real time and have to be pumped for. The
 * merge of tile deltas is tested on its own, without a server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "LoaderFixture.h"
#include "account/GameServerInstanceElement.h"
#include "account/GlobalMeManager.h"
#include "core/geometry/Utils.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "engine/GameObject.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/MapView.h"
#include "testserver/AccountRoutes.h"
#include "world/loading/TileDeltaMerge.h"
#include "world/model/LocalMe.h"
#include "world/rules/ConfigManager.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using testserver::RouteScript;
using testserver::WorldStateRoutes;
using GSL = GameStateLoader;

namespace {

// Binary mode keeps the bytes as they are, so the text can be compared with the server's document.
// A missing file gives an empty string and no exception, so a comparison with real content then
// simply fails.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the folders on the way, so a test can put a file into the world's folder before any load
// has made it. The stream is a temporary and closes at the end of the statement, so a load started
// afterwards finds all the bytes.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The routes of a load, in the order a load asks them.
const std::vector<std::string> LOAD_ROUTES = {
    "open/ping",         "getWorldDetails", "open/getSpawnStatus",
    "getConfigFileHash", "getConfigFile",   "getAllPlayers",
    "getAllClans",       "getSettings",     "getPlayerSpecificInformation",
    "v1/getMiniMapTiles"};

}  // namespace

using GameStateLoaderThreaded = LoaderFixture;

TEST_F(GameStateLoaderThreaded, LoadsTheWholeWorldAndEntersIt) {
    // A value that differs from the world's id, so the check after the load shows that the load
    // itself wrote the setting.
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", 77);
    ASSERT_EQ(load(), "InGameScene");

    const auto generated = world().world();
    const auto& recipe = generated.recipe();
    const auto& s = GSL::currState;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, recipe.worldId);
    EXPECT_EQ(s->serverState, GSL::GameServerStatus::NORMAL);
    EXPECT_EQ(s->playerState, GSL::RemotePlayerState::SPAWNEDANDALIVE);
    EXPECT_EQ(s->tiles_p_a, recipe.mapSize);
    EXPECT_EQ(s->chunks_p_a, recipe.mapSize / 10);
    EXPECT_EQ(s->current_GLOBAL_Round, recipe.rounds);
    EXPECT_FLOAT_EQ(s->minPointFractionToBeAttackable, 0.25f);
    EXPECT_EQ(s->offsetToServerClock, 100) << "both clocks are the engine's";
    EXPECT_EQ(s->config_hash, world().configHash());

    // Every player, my own record with its cities, every alliance, every round.
    EXPECT_EQ(s->players.size(), static_cast<size_t>(recipe.otherPlayers) + 1);
    const auto mine = std::dynamic_pointer_cast<LocalMe>(s->players.at(me()));
    ASSERT_TRUE(mine) << "my record is a LocalMe";
    EXPECT_EQ(mine->realtimeCities.size(), static_cast<size_t>(recipe.myCities));
    EXPECT_EQ(s->clans.size(), generated.allianceRecords(me()).size());
    EXPECT_EQ(s->ticksperRound.size(), static_cast<size_t>(recipe.rounds));
    EXPECT_EQ(s->ticksperRound.begin()->second,
              static_cast<int32_t>(generated.rounds().front().ticks.size()));

    // Every hex seen in any round; the capital, watched every round, fully seen since the last round.
    std::set<std::pair<int, int>> seen;
    // The same hex is seen in many rounds and ticks. The set keeps each position once, which makes
    // its size comparable with the number of stored tiles.
    for (const auto& r : generated.rounds())
        for (const auto& tick : r.ticks)
            for (const auto& t : tick) seen.emplace(t.x, t.y);
    EXPECT_EQ(s->tileStore.tiles.size(), seen.size());
    EXPECT_EQ(s->tileStore.cumulatedTillRound, recipe.rounds);
    const auto [capX, capY] = generated.myCityPositions().front();
    const auto capital = s->tileStore.tiles.at(Int2D{capX, capY});
    EXPECT_EQ(capital.t, HexTile::Terrain::LAND);
    // fR is an index counted from 0, not a round number: with 6 rounds the newest one has index 5.
    // Tick 0 is the first tick of that round.
    EXPECT_EQ(capital.fR, recipe.rounds - 1);
    EXPECT_EQ(capital.fT, 0);

    // The routes in order, the tiles from the beginning.
    std::vector<std::string> asked;
    // Requests outside the load's chain are dropped, but repeated ones are kept. The comparison
    // below thus fails on a wrong order as well as on a route asked twice.
    for (const auto& r : servers->worldServer().requests())
        if (std::find(LOAD_ROUTES.begin(), LOAD_ROUTES.end(), r.route) != LOAD_ROUTES.end())
            asked.push_back(r.route);
    EXPECT_EQ(asked, LOAD_ROUTES);
    EXPECT_EQ(json::parse(lastBody("v1/getMiniMapTiles")), json({{"Item1", 0}}));
    EXPECT_EQ(json::parse(lastBody("open/getSpawnStatus")), json({{"Item1", me()}}));

    // What the next load starts from.
    EXPECT_TRUE(ConfigManager::isInitialized(world().configHash()));
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("last_played_server_instance_id"), recipe.worldId);
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("config_hash"), world().configHash());
    EXPECT_EQ(readFile(worldPath() + "/cachedConfig"), WorldStateRoutes::fixtureConfigDocument());
    const auto cached = DiskUtils::readBinary<TileStore>(worldPath() + "/cachedMinimapTiles.bin");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->tiles.size(), seen.size());
    EXPECT_EQ(cached->cumulatedTillRound, recipe.rounds);

    // The timeline at the newest round's last tick (tutorial 0 is not finished); the map canvas says so.
    EXPECT_EQ(MapView::currentRoundIndex, recipe.rounds - 1);
    const int32_t ticks = s->ticksperRound.rbegin()->second;
    // The tick index also counts from 0, while the label checked below counts from 1: the last
    // tick of n is index n - 1 and reads "n/n".
    EXPECT_EQ(MapView::currentTick, ticks - 1);
    // One frame without any time passing lets the canvas take over the new round and tick before
    // the snapshot.
    eng->step(0);
    const std::string newest = std::to_string(s->ticksperRound.rbegin()->first);
    const std::string snapshot = engine::SceneSnapshot::capture(*eng);
    const std::string tickLabel = std::to_string(ticks) + "/" + std::to_string(ticks);
    for (const std::string& part :
         {"CurrentRoundReplayMode | label \"" + newest + "/" + std::to_string(s->current_GLOBAL_Round) + "\"",
          "CurrentTickText | label \"" + tickLabel + "\"", std::string("\n    PlayModeUI\n")})
        EXPECT_NE(snapshot.find(part), std::string::npos) << part << "\n" << snapshot;
    EXPECT_EQ(snapshot.find("ReplayModeUI"), std::string::npos);
}

// The first two cases sit on both sides of the limit: with 10,000 ms left the load goes on, with
// 9,999 ms it waits. The third has an hour left and waits because of the server's status alone.
TEST_F(GameStateLoaderThreaded, PingWaitsForTheRoundAndAsksAgainEveryThreeSeconds) {
    struct Case {
        const char* name;
        int32_t status;
        int64_t ahead;  // ms from now to the next round
        bool goesOn;
    };
    const Case cases[] = {
        {"next round 10,000 ms ahead", WorldStateRoutes::NORMAL, 10'000, true},
        {"next round 9,999 ms ahead", WorldStateRoutes::NORMAL, 9'999, false},
        {"round being computed", WorldStateRoutes::ROUND_CALCULATION, 3'600'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Request counts start at zero in each case, since the checks below expect exact numbers
        // of pings.
        servers->worldServer().clearRequests();
        world().setServerStatus(c.status);
        world().setNextRoundAt(eng->nowMs() + c.ahead);
        if (c.goesOn) {
            EXPECT_EQ(load(), "InGameScene");
            EXPECT_EQ(requests("open/ping"), 1u);
            continue;
        }
        // Started by hand, because this load stops at the waiting screen and the test has to look
        // at it there.
        eng->loadScene("GameLoadingScene");
        eng->step(0);
        ASSERT_TRUE(
            pumpUntil([&] { return loader->loadingState == GSL::LoadingState::WAITING_FOR_ROUND_CALC; }));
        // The load is now waiting for the next ping.
        settle();  // shows nothing else is sent: a request sent now would reach the server within this
        EXPECT_TRUE(loader->waitingForRoundCalcParent->activeSelf());
        EXPECT_FALSE(loader->loadingGameParent->activeSelf());
        EXPECT_EQ(requests("getWorldDetails"), 0u);

        // The wait is split into 2,999 ms and 1 ms to hit the limit exactly: one ping until then,
        // the second at 3,000 ms.
        stepMs(2'999);
        settle();  // shows no ping goes early: one sent now would reach the server within this
        EXPECT_EQ(requests("open/ping"), 1u) << "not before 3,000 ms of engine time";
        stepMs(1);
        EXPECT_TRUE(pumpUntil([&] { return requests("open/ping") == 2; }));
        // The second answer still says to wait. It has to be handled before the absence of further
        // requests means anything.
        ASSERT_TRUE(waitForAnswersHandled());
        settle();  // shows no request follows: one sent now would reach the server within this
        EXPECT_EQ(requests("getWorldDetails"), 0u);

        // The round is over: the next ping lets the load go on.
        world().setServerStatus(WorldStateRoutes::NORMAL);
        // Status and time are both set, because the cases wait for different reasons: one for the
        // near round, the other for the running computation. The third ping then finds neither.
        world().setNextRoundAt(eng->nowMs() + 3'600'000);
        stepMs(3'000);
        EXPECT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "InGameScene"; }));
        EXPECT_EQ(requests("open/ping"), 3u);
    }
}

// An answer 430 ends the attempt, and the load starts over once from the ping. One such answer is
// therefore survived, while two use up both attempts and lead back to the server selection.
TEST_F(GameStateLoaderThreaded, RoundComputationEndsTheAttemptTwiceAndTheLoadIsGivenUp) {
    struct Case {
        int times;  // answers 430 from "getAllClans"
        const char* scene;
    };
    for (const Case c : {Case{1, "InGameScene"}, Case{2, "ServerSelectScene"}}) {
        SCOPED_TRACE(c.times);
        servers->worldServer().clearRequests();
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", 77);
        // Reports pile up over the cases, so the number before the load is taken as the base.
        const size_t abortsBefore = reportsContaining("ERROR loading into server!");
        // The count limits the scripted answer: with 1, the second attempt gets the regular
        // alliances and can finish.
        servers->worldServer().script("getAllClans", RouteScript::answer(430).count(c.times));

        EXPECT_EQ(load(), c.scene);
        EXPECT_EQ(requests("open/ping"), 2u) << "the second attempt starts with a ping";
        EXPECT_EQ(requests("getAllClans"), 2u);
        if (c.times == 1) {
            ASSERT_TRUE(GSL::currState);
            EXPECT_EQ(SettingsManager::readGlobalDiskSetting("last_played_server_instance_id"), worldId());
        } else {
            // The case before this one left a loaded state behind, so this also shows that giving
            // up drops an older state.
            EXPECT_FALSE(GSL::currState);
            EXPECT_EQ(SettingsManager::readGlobalDiskSetting("last_played_server_instance_id"), -1)
                << "the last world is forgotten";
            EXPECT_EQ(reportsContaining("LOADING INTO SERVER FAILED: 0 TRIES LEFT"), 1u);
            EXPECT_EQ(reportsContaining("ERROR loading into server!"), abortsBefore + 1);
        }
        EXPECT_EQ(reportsContaining("getAllClans 430"), 0u) << "430 is no failure";
    }
}

// Each case breaks one route in its own way: an error code, unreadable text, a missing field, a
// value out of range or a repeated round. They all have to end alike, with no published state, one
// abort and one report of the reason.
TEST_F(GameStateLoaderThreaded, AnUnexpectedAnswerAnywhereEndsAtTheWorldSelection) {
    struct Case {
        const char* route;
        RouteScript script;
        const char* reported;
    };
    const Case cases[] = {
        {"getConfigFile", RouteScript::answer(404, "no such document"), "getConfigFile 404 no such document"},
        {"getAllPlayers", RouteScript::malformed(), "parse"},
        {"getWorldDetails", RouteScript::answer(200, R"({"worldid": 1})"), "is missing"},
        {"getWorldDetails", RouteScript::answer(200, R"({"worldid": 1, "timestamp": 0,
            "minPointFractionToBeAttackable": 0.25, "endgameroundshold": 0, "nextroundat": 0,
            "currentround": 6, "mapsize": 0, "lastServerRound": 40})"),
         "is no map size"},
        {"getPlayerSpecificInformation",
         RouteScript::answer(200, R"([{"Item1": 1, "Item2": 3}, {"Item1": 1, "Item2": 4}])"),
         "the round 1 twice"},
        {"open/getSpawnStatus", RouteScript::answer(200, R"({"result": 9, "respawnCounter": 0})"),
         "is no player state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route) + ": " + c.reported);
        // Both counts are taken before the load, because earlier cases have already left reports,
        // among them the same abort message.
        const size_t aborts = reportsContaining("ERROR loading into server!");
        const size_t reasons = reportsContaining(c.reported);
        // A script without a count could still be in force in the next case and stop that load at
        // the wrong route.
        servers->worldServer().clearScripts();
        servers->worldServer().script(c.route, c.script);
        // Rules in memory would skip the configuration download.
        ConfigManager::editTables(
            [&](ConfigManager::Tables& t) { t.loadedConfigHash = world().configHash() + 1; });
        // The cached document has to go as well. With the rules in memory made stale, the load
        // would otherwise read the file, and the scripted answer for "getConfigFile" would not be
        // reached.
        fs::remove(worldPath() + "/cachedConfig");

        EXPECT_EQ(load(), "ServerSelectScene");
        EXPECT_FALSE(GSL::currState);
        // The reason is reported by the pool task as it ends, which may be after the scene changed.
        pumpUntil([&] { return reportsContaining(c.reported) > reasons; }, std::chrono::seconds(5));
        // Exactly one more report: a repeated attempt would have met the same answer and reported
        // it again.
        EXPECT_EQ(reportsContaining(c.reported), reasons + 1);
        EXPECT_EQ(reportsContaining("ERROR loading into server!"), aborts + 1);
    }
}

// The request counts run on through the whole test. A step in which the count of "getConfigFile"
// stands still got its rules from memory or from the cached file; a step in which it rises by one
// downloaded them.
TEST_F(GameStateLoaderThreaded, TheRulesComeFromMemoryFromTheCacheOrTheServer) {
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(requests("getConfigFile"), 1u);

    // Same hash, rules in memory: nothing read, nothing asked.
    ASSERT_EQ(load(), "InGameScene");
    // The hash is asked in each load, even when the document is not, since it decides whether the
    // rules at hand still fit.
    EXPECT_EQ(requests("getConfigFileHash"), 2u);
    EXPECT_EQ(requests("getConfigFile"), 1u);

    // Same hash after an app start: the cached document.
    ConfigManager::editTables(
        [&](ConfigManager::Tables& t) { t.loadedConfigHash = world().configHash() + 1; });
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(requests("getConfigFile"), 1u);
    EXPECT_TRUE(ConfigManager::isInitialized(world().configHash()));

    // A damaged cached document: one report, then the download, kept again whole.
    writeFile(worldPath() + "/cachedConfig", R"({"general": )");
    ConfigManager::editTables(
        [&](ConfigManager::Tables& t) { t.loadedConfigHash = world().configHash() + 1; });
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(reportsContaining("CORRUPTED CONFIG FILE"), 1u);
    EXPECT_EQ(requests("getConfigFile"), 2u);
    EXPECT_EQ(readFile(worldPath() + "/cachedConfig"), WorldStateRoutes::fixtureConfigDocument());

    // Another document on the server: downloaded, whatever is cached.
    auto changed = json::parse(WorldStateRoutes::fixtureConfigDocument());
    // A changed value that can be found again in the tables, which shows that the new document was
    // applied and not just stored.
    changed["general"]["maxvellmarkmembers"] = 21;
    world().setConfigDocument(changed.dump());
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(requests("getConfigFile"), 3u);
    EXPECT_EQ(ConfigManager::tables().maxClanMembers, 21);
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("config_hash"), world().configHash());
}

TEST_F(GameStateLoaderThreaded, ALaterLoadOfTheWorldCarriesOnlyTheTileStoreAndAsksForNewerRounds) {
    ASSERT_EQ(load(), "InGameScene");
    const size_t tilesBefore = GSL::currState->tileStore.tiles.size();
    // Keeping this pointer also keeps the old record alive, so the new record cannot happen to get
    // the same address and the comparison below is reliable.
    const auto playersBefore = GSL::currState->players.at(me());

    // The cached file is not read while a store is carried over.
    writeFile(worldPath() + "/cachedMinimapTiles.bin", "damaged");
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(requests("v1/getMiniMapTiles"), 1u) << "the store is current";
    EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED"), 0u);
    EXPECT_EQ(GSL::currState->tileStore.tiles.size(), tilesBefore);
    EXPECT_NE(GSL::currState->players.at(me()), playersBefore) << "the players are fetched again";
    EXPECT_EQ(requests("getAllPlayers"), 2u);

    // Two rounds later: only their tiles.
    world().advanceRound();
    world().advanceRound();
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(requests("v1/getMiniMapTiles"), 2u);
    // The store reaches to round 6, so the request starts at 7 and the answer brings rounds 7 and
    // 8.
    EXPECT_EQ(json::parse(lastBody("v1/getMiniMapTiles")), json({{"Item1", 7}}));
    // Bound after the load, because each load publishes a new state and a reference into the old
    // one would not show the new tiles.
    const auto& store = GSL::currState->tileStore;
    EXPECT_EQ(store.cumulatedTillRound, 8);
    EXPECT_GT(store.tiles.size(), tilesBefore);
    EXPECT_EQ(GSL::currState->ticksperRound.size(), 8u);
}

TEST_F(GameStateLoaderThreaded, ADamagedTileFileReadsAsAnEmptyStore) {
    // The length is given because the bytes contain zeros: without it the string would end at the
    // first one and hold a single byte.
    writeFile(worldPath() + "/cachedMinimapTiles.bin", std::string("\x05\x00\x00\x00\x09\x00\x00\x00", 8));
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED " + worldPath() + "/cachedMinimapTiles.bin"), 1u);
    EXPECT_EQ(json::parse(lastBody("v1/getMiniMapTiles")), json({{"Item1", 0}})) << "the whole history";
    // Reading the file back shows that the damaged one was replaced, so the next start does not
    // have to fetch the whole history again.
    const auto cached = DiskUtils::readBinary<TileStore>(worldPath() + "/cachedMinimapTiles.bin");
    ASSERT_TRUE(cached) << "written anew, whole";
    EXPECT_EQ(cached->tiles.size(), GSL::currState->tileStore.tiles.size());
}

// The server's respawn counter is compared with the one on disk. If it is higher, the world's
// files are wiped, the new counter is stored and the load starts over; without storing it, the
// next load would wipe again.
TEST_F(GameStateLoaderThreaded, ARaisedRespawnCounterWipesTheWorldFilesAndLoadsAgain) {
    ASSERT_EQ(load(), "InGameScene");
    // The loader does not know this file, so its absence after a load means that the whole folder
    // was wiped.
    const std::string marker = worldPath() + "/marker";
    writeFile(marker, "x");
    servers->worldServer().clearRequests();

    world().setRespawnCounter(me(), 1);
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("respawnCounter"), 1);
    EXPECT_EQ(requests("open/ping"), 2u) << "a new load after the wipe";
    EXPECT_EQ(requests("getWorldDetails"), 2u);
    // The spawn status comes before the configuration hash in the chain. The first load therefore
    // asks the ping and the details but not the hash, and the second asks all three.
    EXPECT_EQ(requests("getConfigFileHash"), 1u) << "the first load ended at the spawn status";
    EXPECT_EQ(json::parse(lastBody("v1/getMiniMapTiles")), json({{"Item1", 0}})) << "no store carried over";

    // The counters agree now: the next load goes through.
    writeFile(marker, "x");
    servers->worldServer().clearRequests();
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(requests("open/ping"), 1u);
}

// Unlike the respawn counter, this one is known from joining and needs no answer from the world.
// The tiles must be dropped from memory too: a carried store would ask for newer rounds only, and
// the request would not start at 0.
TEST_F(GameStateLoaderThreaded, AHigherEmergencyCounterWipesTheWorldFilesBeforeTheLoad) {
    ASSERT_EQ(load(), "InGameScene");
    const std::string marker = worldPath() + "/marker";
    writeFile(marker, "x");
    join(2);
    ASSERT_EQ(load(), "InGameScene");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("emergencyDataClearCounter"), 2);
    EXPECT_EQ(json::parse(lastBody("v1/getMiniMapTiles")), json({{"Item1", 0}}))
        << "the carried store is dropped";
}

TEST_F(GameStateLoaderThreaded, PausingDuringTheLoadStartsAFreshLoad) {
    eng->loadScene("GameLoadingScene");
    eng->step(0);
    // Pausing right after the first frame catches the load while its first requests are under way.
    eng->setPaused(true);
    eng->setPaused(false);
    EXPECT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "InGameScene"; }));
    EXPECT_EQ(requests("open/ping"), 2u);
    EXPECT_EQ(requests("getAllPlayers"), 2u);
    // Two requests on each of these routes mean that both loads went down the chain. The first
    // one's tiles are not carried over, so the second asks for them too.
    EXPECT_EQ(requests("v1/getMiniMapTiles"), 2u) << "the dropped state's tiles were never kept";
    ASSERT_TRUE(GSL::currState);
}

// The bar follows the load's progress with a limited speed. The slow answer holds the progress at
// one target long enough for the bar to be measured on its way there.
TEST_F(GameStateLoaderThreaded, TheBarRisesAtMostOnePerSecondTowardsItsTarget) {
    servers->worldServer().script("getAllPlayers", RouteScript::slow(1'500).count(1));
    eng->loadScene("GameLoadingScene");
    eng->step(0);
    ASSERT_TRUE(pumpUntil([&] { return loader->loadingProgress == GSL::PROGRESS_RULES; }));
    eng->step(0);  // a frame that has seen the new target
    EXPECT_FALSE(loader->waitingForRoundCalcParent->activeSelf());
    EXPECT_TRUE(loader->loadingGameParent->activeSelf());
    struct Step {
        float dt;
        float bar;
        const char* text;
    };
    // Steps of 1/8 and 1/4 are exact in binary, so the texts show how halves are rounded: 12.5
    // becomes 12 and 37.5 becomes 38, each to the even number. The last step would lead to 1.375
    // but stops at the target, 0.4.
    for (const Step s : {Step{0.125f, 0.125f, "12%"}, Step{0.25f, 0.375f, "38%"}, Step{1.f, 0.4f, "40%"}}) {
        SCOPED_TRACE(s.text);
        eng->step(s.dt);
        EXPECT_FLOAT_EQ(loader->loadingBar->value(), s.bar);
        EXPECT_EQ(loader->progressBarValueText->text, s.text);
    }
    EXPECT_EQ(loader->versionText->text, eng->app().version);
    EXPECT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "InGameScene"; }));
}

// The loading screen, waiting for the round and then with its bar, at a phone's and a wide phone's
// size: nothing off screen, overlapping or cut off.
TEST_F(GameStateLoaderThreaded, TheLoadingScreenPassesTheLayoutCheckAtBothSizes) {
    const auto expectLaidOut = [this] {
        for (const auto& [w, h] : {std::pair{1280, 720}, {2400, 1080}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const auto findings = engine::LayoutCheck::run(*eng, w, h);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    };
    // The delay keeps the loading scene open while the second layout is checked; without it the
    // load could move on to the world first.
    servers->worldServer().script("getAllPlayers", RouteScript::slow(1'500).count(1));
    eng->loadScene("GameLoadingScene");
    eng->step(0);
    // Switched on by hand, since the server reports no running computation and the load would not
    // show this part by itself.
    loader->waitingForRoundCalcParent->setActive(true);
    expectLaidOut();
    ASSERT_TRUE(pumpUntil([&] { return loader->loadingProgress == GSL::PROGRESS_RULES; }));
    eng->step(0);  // a frame that has seen the new target
    ASSERT_TRUE(loader->loadingGameParent->activeSelf());
    expectLaidOut();
    EXPECT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "InGameScene"; }));
}

TEST_F(GameStateLoaderThreaded, APlayerWithoutStandingAsksForASpawnArea) {
    struct Case {
        std::optional<std::string> friendCode;
        const char* sent;
    };
    for (const auto& c : {Case{std::nullopt, ""}, Case{"FRIEND1", "FRIEND1"}}) {
        SCOPED_TRACE(c.sent);
        // Set anew for each case, so the second load also starts from a player who has not
        // spawned, whatever the first one changed.
        world().setStanding(me(), WorldStateRoutes::NOTSPAWNED);
        GSL::useFriendSpawnCode = c.friendCode;
        SettingsManager::initRemoteWorldSettings(std::nullopt);
        ASSERT_EQ(load(), "InGameScene");
        // A missing friend code is sent as an empty string; the field itself is still there.
        EXPECT_EQ(json::parse(lastBody("getSpawnArea")), json({{"Item1", c.sent}}));
        EXPECT_EQ(GSL::currState->playerState, GSL::RemotePlayerState::SELECTINGSPAWNPOINT);
        EXPECT_EQ(MapView::currentRoundIndex, MapView::getKnownRoundCount() - 1)
            << "the newest round, forced";
    }
}

// Here all the answers can be read and the failure comes later, when the state is already
// published. That is why the state remains, unlike after a bad answer, and why the files are
// wiped: keeping them could make the next load fail in the same way.
TEST_F(GameStateLoaderThreaded, AFailureWhileEnteringTheWorldWipesItsFiles) {
    // Without my own record the world cannot be entered.
    servers->worldServer().script("getAllPlayers",
                                  RouteScript::answer(200, world().world().otherPlayers().dump()).count(1));
    const std::string marker = worldPath() + "/marker";
    // No load has run yet in this test, so this also creates the world's folder.
    writeFile(marker, "x");
    EXPECT_EQ(load(), "ServerSelectScene");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(GSL::currState) << "the state stays published";
    EXPECT_EQ(reportsContaining("FATAL FATAL FATAL FATAL FATAL ERROR loading into server!"), 1u);
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("emergencyDataClearCounter"), 0);
    EXPECT_FALSE(fs::exists(worldPath() + "/cachedMinimapTiles.bin"));
}

TEST_F(GameStateLoaderThreaded, AFailedAnswerReportsNoMoreOfItsBodyThanAnyReport) {
    const std::string page(1'000'000, 'x');
    servers->worldServer().script("getConfigFile", RouteScript::answer(500, page));
    EXPECT_EQ(load(), "ServerSelectScene");
    size_t failures = 0;
    for (const auto& r : reports()) {
        if (r.message.find("getConfigFile 500") == std::string::npos) continue;
        ++failures;
        // A position of 0 means that the message begins with the route, the code and the first 512
        // characters of the body.
        EXPECT_EQ(r.message.find("getConfigFile 500 " + page.substr(0, 512)), 0u);
        // The beginning checked above takes 18 + 512 = 530 characters, which leaves 70 for
        // whatever follows. The full page would be far beyond that.
        EXPECT_LE(r.message.size(), 600u);
    }
    EXPECT_EQ(failures, 1u);
}

TEST_F(GameStateLoaderThreaded, AMalformedSettingsTextIsReportedAndTheWorldEntersWithTheDefaults) {
    // The first two texts are valid JSON but no objects. The third looks like an object but has a
    // byte in a key that is not valid UTF-8, so the text as a whole cannot be parsed.
    for (const char* text : {"null", "[1, 2]", "{\"v1-tutorialStages\": [9, 9], \"\xff\": 1}"}) {
        SCOPED_TRACE(text);
        const size_t reported = reportsContaining("getSettings: the settings text");
        servers->worldServer().clearScripts();
        servers->worldServer().script("getSettings", RouteScript::answer(200, text));

        EXPECT_EQ(load(), "InGameScene");
        EXPECT_EQ(reportsContaining("getSettings: the settings text"), reported + 1);
        EXPECT_EQ(reportsContaining("FATAL FATAL FATAL FATAL FATAL ERROR loading into server!"), 0u);
        EXPECT_TRUE(fs::exists(worldPath() + "/cachedConfig")) << "no wipe";
        EXPECT_TRUE(fs::exists(worldPath() + "/cachedMinimapTiles.bin"));
        // The third text holds a readable value for this setting. It must not get through, because
        // a malformed text is refused as a whole and not taken in part.
        EXPECT_TRUE(SettingsManager::readWorldRemoteSetting("v1-tutorialStages").is_null());
    }
}

// ---- the merge of a tile delta, without a server

TEST(GameStateLoaderMerge, FullySeenTilesRecordSinceWhenPartlySeenOnesOnlyFillUnknownHexes) {
    auto tile = [](int x, int y, HexTile::Terrain t, int32_t fR, int32_t fT) {
        HexTile h;
        h.p = Int2D{x, y};
        h.t = t;
        h.fR = fR;
        h.fT = fT;
        return h;
    };
    constexpr auto LAND = HexTile::Terrain::LAND, MOUNTAIN = HexTile::Terrain::MOUNTAIN;
    // Decoded from an answer: fT -1 is full vision at that tick, anything else partial.
    constexpr int32_t FULL = -1, PARTIAL = 0;

    // Known tiles are land and those of the delta are mountain, so the terrain alone tells
    // afterwards which of the two was kept.
    TileStore store;
    store.tiles.insert(Int2D{1, 1}, tile(1, 1, LAND, 0, 3));
    store.tiles.insert(Int2D{2, 2}, tile(2, 2, LAND, 0, 3));
    store.tiles.insert(Int2D{6, 6}, tile(6, 6, LAND, 0, 3));

    TileStore::Partial delta;
    // Round 6 is the second known round (index 1); round 5 is not known.
    delta.tilesPerRoundAndTick.push_back({6,
                                          {{tile(3, 3, MOUNTAIN, -1, FULL)},
                                           {tile(1, 1, MOUNTAIN, -1, PARTIAL)},
                                           {tile(2, 2, MOUNTAIN, -1, FULL)},
                                           {tile(4, 4, MOUNTAIN, -1, PARTIAL)}}});
    delta.tilesPerRoundAndTick.push_back(
        {5, {{tile(5, 5, MOUNTAIN, -1, FULL)}, {tile(6, 6, MOUNTAIN, -1, FULL)}}});
    // The map lists the known rounds, and a round's place in it is its index: 4 has index 0 and 6
    // has index 1. The tile at (2, 2) lies in the third tick of round 6 and so gets fR 1 and fT 2.
    // Round 5 has no index, which gives -1.
    mergeTileDelta(store, delta, {{4, 10}, {6, 12}});

    struct Case {
        const char* what;
        Int2D p;
        HexTile::Terrain t;
        int32_t fR, fT;
    };
    const Case cases[] = {
        {"fully seen, unknown hex: added since (index, tick)", {3, 3}, MOUNTAIN, 1, 0},
        {"partly seen, known hex: the known tile stays", {1, 1}, LAND, 0, 3},
        {"fully seen, known hex: replaced", {2, 2}, MOUNTAIN, 1, 2},
        {"partly seen, unknown hex: added, never fully seen", {4, 4}, MOUNTAIN, -1, -1},
        {"fully seen in an unknown round, unknown hex: added with fR -1", {5, 5}, MOUNTAIN, -1, 0},
        {"fully seen in an unknown round, known hex: the known tile stays", {6, 6}, LAND, 0, 3},
    };
    // Three tiles were there before and three positions are new; the other three of the delta fall
    // on known hexes and add nothing.
    EXPECT_EQ(store.tiles.size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = store.tiles.tryGet(c.p);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->t, c.t);
        EXPECT_EQ(got->fR, c.fR);
        EXPECT_EQ(got->fT, c.fT);
    }
}

// ---- the road from the main server's join into the world

TEST_F(GameStateLoaderThreaded, JoinsThroughTheMainServerWithItsTokenAndEntersTheWorld) {
    testserver::AccountRoutes::Settings settings;
    settings.tokenKey = testserver::AccountRoutes::randomKey();
    settings.worldPort = servers->worldServer().port();
    testserver::AccountRoutes accounts(settings);
    accounts.install(servers->mainServer());
    accounts.addWorld(world().instanceRecord("127.0.0.1", servers->worldServer().port()));
    // The verifier holds a reference to accounts, so that object has to live as long as the world
    // server is asked in this test.
    world().setVerifier([&accounts](std::string_view token) { return accounts.verifyToken(token); });

    const int64_t player = accounts.addAccount("tester");
    globalMe->setPlayerId(player);
    net->setMainServerAuth(accounts.issueToken(player));
    // Empty until the callback has run, so it serves both as the signal to stop pumping and as the
    // answer.
    std::optional<WebanswerSmall> joined;
    newAsker()->requestWithCallbackOnMe(
        true, "joinServer", [&](const WebanswerSmall& a) { joined = a; }, Utils::encodeSingle(worldId()));
    ASSERT_TRUE(pumpUntil([&] { return joined.has_value(); }));
    ASSERT_EQ(joined->responseCode, 200) << joined->text.value_or("");
    const json answer = joined->parse();
    const auto instance = GameServerInstanceElement::GameServerInstance::fromJson(answer.at("Item2"));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->port, servers->worldServer().port());
    // From here on requests to the world carry the token just issued, in place of the one from the
    // fixture.
    net->setGameServer(*instance, answer.at("Item1").at("access_token").get<std::string>());

    ASSERT_EQ(load(), "InGameScene");
    const auto mine = std::dynamic_pointer_cast<LocalMe>(GSL::currState->players.at(player));
    ASSERT_TRUE(mine) << "the token's player owns the world's own record";
    // The joined player stands last in the alliance's list, so the record was added to the
    // existing members.
    EXPECT_EQ(GSL::currState->clans.at(*mine->clan)->players.back(), player);

    // Without that token the world server refuses.
    net->setGameServer(*instance, "not-a-token");
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", 77);
    EXPECT_EQ(load(), "ServerSelectScene");
    EXPECT_EQ(reportsContaining("getWorldDetails 401"), 1u);
}
