// The world load's routes driven straight against the local servers over loopback HTTPS: no engine,
// no scene, no registry; the requests go through a plain HTTPS client and the progress is recorded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/net/MyHTTPClient.h"
#include "testserver/LocalServers.h"
#include "world/loading/GameStateLoader.h"
#include "world/loading/WorldStateCache.h"
#include "world/loading/WorldStateFetch.h"
#include "world/rules/ConfigManager.h"

namespace fs = std::filesystem;
using testserver::RouteScript;
using testserver::WorldStateRoutes;
using GSL = GameStateLoader;
using Kind = WorldStateFetch::Outcome::Kind;

namespace {

int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Starts the local servers afresh for each test, with a plain client, a cache folder of its own
// and lists that record what the fetch reports. Tests change the server through world() and read
// the lists afterwards.
class WorldStateFetchThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart and the counter keeps tests of one
        // process apart. An id can be reused, so leftovers under the same name are removed before
        // the folder is created.
        static std::atomic<int> counter{0};
        folder = fs::temp_directory_path() /
                 ("fetch-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Far from the next round, whenever the test runs.
        world().setNextRoundAt(systemNowMs() + WorldStateRoutes::ROUND_LENGTH_MS);
        MyHTTPClient::Options options;
        // The client gets the certificate authority file of the local servers, which its HTTPS
        // connection to them needs.
        options.caFile = servers.caFile().string();
        options.connectTimeoutMs = 2'000;
        options.totalTimeoutMs = 10'000;
        client = std::make_unique<MyHTTPClient>(
            "https://127.0.0.1:" + std::to_string(servers.worldServer().port()) + "/api/", options);
        client->setAuth("world-token");
    }

    void TearDown() override {
        // Background tasks may still be writing to the cache folder, so they must finish before it
        // is deleted.
        GSL::awaitBackgroundTasks();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    WorldStateRoutes& world() { return servers.worldState(); }
    int64_t me() { return world().recipe().defaultPlayerId; }
    size_t requests(const std::string& route) { return servers.worldServer().requestCount(route); }

    // Wires a fetch to the client and to the recording lists. The callbacks capture the fixture,
    // so the fetch must not outlive it.
    WorldStateFetch makeFetch() {
        WorldStateFetch::WorldServer server;
        server.request = [this](const std::string& route, const std::optional<std::string>& body, bool) {
            return client->request(route, body);
        };
        server.requestTiles = [this](const std::string& route, const std::string& body) {
            return client->requestBinary<TileStore::Partial>(route, body);
        };
        WorldStateFetch::Progress progress;
        progress.loadingState = [this](GSL::LoadingState s) { states.push_back(s); };
        progress.progress = [this](float target) { targets.push_back(target); };
        // Does not sleep: it notes the requested time and then runs the test's hook, which can
        // change the server between two pings. The time is stored first, so the hook already sees
        // the current wait in the list.
        progress.wait = [this](int64_t ms) {
            waits.push_back(ms);
            if (onWait) onWait();
        };
        return WorldStateFetch(server, progress, me(), std::nullopt);
    }

    // Declared before the client, so it is destroyed after it and the client never outlives the
    // servers.
    testserver::LocalServers servers;
    std::unique_ptr<MyHTTPClient> client;
    fs::path folder;
    std::vector<GSL::LoadingState> states;
    std::vector<float> targets;
    std::vector<int64_t> waits;
    std::function<void()> onWait;
};

}  // namespace

// The first attempt starts with an empty cache folder and no carried store and must fetch the
// tiles; the second gets the finished store and must not ask for them again.
TEST_F(WorldStateFetchThreaded, AnAttemptBuildsTheWholeStateAndALaterOneAsksOnlyForWhatChanged) {
    const WorldStateFetch fetch = makeFetch();
    const WorldStateCache cache(folder.string());
    const auto first = fetch.attempt(cache, nullptr);
    ASSERT_EQ(first.kind, Kind::LOADED);
    const auto& s = *first.state;

    const auto generated = world().world();
    const auto& recipe = generated.recipe();
    EXPECT_EQ(s.id, recipe.worldId);
    EXPECT_EQ(s.serverState, GSL::GameServerStatus::NORMAL);
    EXPECT_EQ(s.playerState, GSL::RemotePlayerState::SPAWNEDANDALIVE);
    EXPECT_EQ(s.current_GLOBAL_Round, recipe.rounds);
    EXPECT_EQ(s.chunks_p_a, recipe.mapSize / 10);
    EXPECT_EQ(s.config_hash, world().configHash());
    EXPECT_TRUE(ConfigManager::isInitialized(world().configHash()));
    // The other players of the recipe plus the player who loads.
    EXPECT_EQ(s.players.size(), static_cast<size_t>(recipe.otherPlayers) + 1);
    EXPECT_EQ(s.ticksperRound.size(), static_cast<size_t>(recipe.rounds));
    // A position can be sent in several ticks or rounds but is one tile in the store. The set
    // counts it once, as the store does: (3, 4) sent in two rounds adds one.
    std::set<std::pair<int, int>> seen;
    for (const auto& r : generated.rounds())
        for (const auto& tick : r.ticks)
            for (const auto& t : tick) seen.emplace(t.x, t.y);
    EXPECT_EQ(s.tileStore.tiles.size(), seen.size());
    EXPECT_EQ(s.tileStore.cumulatedTillRound, recipe.rounds);

    EXPECT_EQ(states, std::vector<GSL::LoadingState>{GSL::LoadingState::LOADING_INTO_GAME});
    // The whole list is compared, so a missing, repeated or swapped target fails.
    EXPECT_EQ(targets, (std::vector<float>{GSL::PROGRESS_PINGED, GSL::PROGRESS_RULES, GSL::PROGRESS_RECORDS,
                                           GSL::PROGRESS_TILES, GSL::PROGRESS_DONE}));
    EXPECT_TRUE(waits.empty());
    // The config file is written by a background task, so the check has to wait for it.
    GSL::awaitBackgroundTasks();
    EXPECT_TRUE(fs::exists(folder / "cachedConfig"));

    // The store carried to the next attempt is current: no tile request, the target stays at 0.6.
    TileStore carried = first.state->tileStore;
    // Forgets the targets of the first attempt, so the last entry below comes from the second.
    targets.clear();
    const auto second = fetch.attempt(cache, &carried);
    ASSERT_EQ(second.kind, Kind::LOADED);
    // The count covers both attempts, and the first already used the one request.
    EXPECT_EQ(requests("v1/getMiniMapTiles"), 1u);
    EXPECT_EQ(second.state->tileStore.tiles.size(), seen.size());
    EXPECT_EQ(targets.back(), GSL::PROGRESS_RECORDS);
}

// Each case lets one route answer 430 and follows the attempt up to there: the route is asked
// once, the next one is not, no state comes out and the carried store stays untouched.
TEST_F(WorldStateFetchThreaded, ARoundComputationAtAnyAssertedRouteEndsTheAttempt) {
    struct Case {
        const char* route;  // answers 430 once
        const char* next;   // the route the attempt would have asked next
    };
    const Case cases[] = {
        {"getWorldDetails", "open/getSpawnStatus"},
        {"open/getSpawnStatus", "getConfigFileHash"},
        {"getSpawnArea", "getConfigFileHash"},
        {"getConfigFileHash", "getConfigFile"},
        {"getConfigFile", "getAllPlayers"},
        {"getAllPlayers", "getAllClans"},
        {"getAllClans", "getSettings"},
        {"getSettings", "getPlayerSpecificInformation"},
        {"getPlayerSpecificInformation", "v1/getMiniMapTiles"},
        {"v1/getMiniMapTiles", nullptr},
    };
    const WorldStateFetch fetch = makeFetch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // Counts and scripts from the case before would otherwise mix into this one.
        servers.worldServer().clearRequests();
        servers.worldServer().clearScripts();
        // Only the first request is refused, so an attempt that wrongly retried would get a normal
        // answer and show up in the kind and in the count.
        servers.worldServer().script(c.route, RouteScript::answer(430).count(1));
        // Only a player without a standing asks for a spawn area.
        world().setStanding(me(), std::string(c.route) == "getSpawnArea" ? WorldStateRoutes::NOTSPAWNED
                                                                         : WorldStateRoutes::SPAWNEDANDALIVE);
        // A new store has no tiles and stands at round -1, which the checks below rely on to
        // notice a change.
        TileStore carried = TileStore::getNew();

        const auto outcome = fetch.attempt(WorldStateCache(folder.string()), &carried);
        EXPECT_EQ(outcome.kind, Kind::ROUND_BEING_COMPUTED);
        EXPECT_FALSE(outcome.state);
        EXPECT_EQ(requests(c.route), 1u);
        // The tile request is the last route, so nothing can follow it.
        if (c.next) {
            EXPECT_EQ(requests(c.next), 0u);
        }
        EXPECT_EQ(carried.cumulatedTillRound, -1) << "the carried store is left as it was";
        EXPECT_TRUE(carried.tiles.empty());
    }
}

// Three pings are traced: the first fails with 500 and waits, the second reports the round
// calculation and waits, and during that wait the hook sets the server to normal. The third then
// lets the load go on, which makes two waits and two screen states.
TEST_F(WorldStateFetchThreaded, PingsUntilTheServerLetsTheLoadGoOnAndAFailedPingIsNoFailure) {
    servers.worldServer().script("open/ping", RouteScript::answer(500, "busy").count(1));
    world().setServerStatus(WorldStateRoutes::ROUND_CALCULATION);
    onWait = [this] {
        if (waits.size() == 2) world().setServerStatus(WorldStateRoutes::NORMAL);
    };
    const auto outcome = makeFetch().attempt(WorldStateCache(folder.string()), nullptr);
    EXPECT_EQ(outcome.kind, Kind::LOADED);
    EXPECT_EQ(requests("open/ping"), 3u);
    EXPECT_EQ(waits, (std::vector<int64_t>{GSL::PING_INTERVAL_MS, GSL::PING_INTERVAL_MS}));
    EXPECT_EQ(states, (std::vector<GSL::LoadingState>{GSL::LoadingState::WAITING_FOR_ROUND_CALC,
                                                      GSL::LoadingState::LOADING_INTO_GAME}))
        << "the failed ping leaves the screen as it was";
}
