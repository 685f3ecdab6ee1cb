// One whole world load against the local world server, for a world of 1,000 players, 100 alliances,
// 50 rounds and a 400 x 400 map seen whole: the load as the loading scene runs it (first entry: nothing
// cached), the same answers only fetched over HTTPS (time on the wire, the server's own work included),
// and those answers only read the way the load reads them (time parsing), as a whole and route by route.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/GameServerInstanceElement.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/geometry/Utils.h"
#include "core/net/BinaryReader.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyHTTPClient.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "engine/Engine.h"
#include "platform/FakeCrashReporter.h"
#include "platform/Platform.h"
#include "scenes/InGameScene.h"
#include "testserver/Certificates.h"
#include "testserver/TestServer.h"
#include "testserver/WorldStateRoutes.h"
#include "world/loading/GameStateLoader.h"
#include "world/loading/TileDeltaMerge.h"
#include "world/rules/ConfigManager.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The 999 other players and the player who joins make up the 1,000. A map size of 400 means 400 x
// 400 = 160,000 tiles, and a seen share of 1.0 puts all of them into the tile answer.
testserver::WorldRecipe bigWorld() {
    testserver::WorldRecipe recipe;
    recipe.mapSize = 400;
    recipe.otherPlayers = 999;
    recipe.alliances = 100;
    recipe.rounds = 50;
    recipe.myCities = 8;
    recipe.seenShare = 1.0;
    return recipe;
}

// The routes of a first load in their order, with their bodies.
struct Route {
    // Points at a string literal from the table in Env, so no copy is needed. An empty body below
    // means the request is sent without one.
    const char* route;
    std::optional<std::string> body;
};

// The world server, the client's app-wide objects and a joined world, made once.
struct Env {
    // The order of the members matters: the server is built from the certificates, and the
    // platform doubles must exist before use refers to them. Members are destroyed in reverse,
    // after the destructor has already ended the engine and the platform's use.
    testserver::Certificates certs;
    testserver::TestServer server{"world", certs};
    testserver::WorldStateRoutes routes{bigWorld(), testserver::WorldStateRoutes::fixtureConfigDocument()};
    platform::Platform doubles = platform::Platform::testDoubles();
    std::unique_ptr<platform::Platform::Use> use;
    std::unique_ptr<engine::Engine> eng;
    GlobalMeManager* globalMe = nullptr;
    fs::path data;
    std::vector<Route> load;
    std::map<std::string, std::string> bodies;  // the answers, by route

    // Sets things up in the order they depend on each other: the routes before the server starts,
    // the platform and network settings before the engine and its managers, and the data path
    // before the disk is initialised. The answers are fetched last, when everything can reply.
    Env() {
        // The server takes its time from the client's engine, so both sides agree on the current
        // moment. Until an engine exists the clock reads 0.
        routes.setClock([] {
            engine::Engine* e = engine::Engine::current();
            return e ? e->nowMs() : 0;
        });
        routes.install(server);
        // Both settings routes give a fixed reply and ignore the request, so nothing saved in one
        // load can change the next.
        server.handle("getSettings", [](const testserver::RecordedRequest&) {
            return testserver::Reply{200, ""};
        });
        server.handle("saveSettings", [](const testserver::RecordedRequest&) {
            return testserver::Reply{200, ""};
        });
        server.start();

        use = std::make_unique<platform::Platform::Use>(doubles);
        NetworkManager::Settings settings;
        settings.mainServerHost = "127.0.0.1";
        settings.client.caFile = certs.caFile().string();
        NetworkManager::setSettings(settings);
        eng = std::make_unique<engine::Engine>();
        // The process id keeps two runs at the same time apart, and the removal clears what an
        // earlier process with the same id may have left.
        data = fs::temp_directory_path() / ("world-load-bench-" + std::to_string(::getpid()));
        fs::remove_all(data);
        eng->app().persistentDataPath = data.string();
        DiskUtils::init();

        engine::GameObject* keep = eng->createObject("KeepAlive_G");
        // Kept inactive until G points at all four managers, so the object is not switched on half
        // wired. It also has to outlive scene changes, since each load switches scenes.
        keep->setActive(false);
        G* g = keep->addComponent<G>();
        g->myTaskManager = keep->addComponent<MyTaskManager>();
        g->reportingSetup = keep->addComponent<ReportingSetup>();
        g->networkManager = keep->addComponent<NetworkManager>();
        g->globalMeManager = globalMe = keep->addComponent<GlobalMeManager>();
        eng->dontDestroyOnLoad(keep);
        keep->setActive(true);
        doubles.doubles().crashReporter.finishCheck(true);
        globalMe->setPlayerId(routes.recipe().defaultPlayerId);
        // The client reads the server's own record through its normal parser, with the port the
        // running server really has.
        auto instance = GameServerInstanceElement::GameServerInstance::fromJson(
            routes.instanceRecord("127.0.0.1", server.port()));
        if (!instance) throw std::runtime_error("bench: the world record does not read");
        g->networkManager->setGameServer(*instance, "bench-token");

        eng->registerScene("GameLoadingScene", [](engine::Engine& e) { GameStateLoader::buildScene(e); });
        eng->registerScene("InGameScene", [](engine::Engine& e) { InGameScene::build(e); });
        eng->registerScene("ServerSelectScene", [](engine::Engine& e) { e.createObject("ServerSelect"); });
        eng->step(0);

        const std::string me = Utils::encodeSingle(routes.recipe().defaultPlayerId);
        // Ten entries, addressed by position: the DenseRange(0, 9) of the route benchmark must
        // follow any change in their number.
        load = {{"open/ping", {}},
                {"getWorldDetails", {}},
                {"open/getSpawnStatus", me},
                {"getConfigFileHash", {}},
                {"getConfigFile", {}},
                {"getAllPlayers", {}},
                {"getAllClans", {}},
                {"getSettings", {}},
                {"getPlayerSpecificInformation", {}},
                {"v1/getMiniMapTiles", Utils::encodeSingle(0)}};
        auto client = newClient();
        // Keeps one copy of each answer for the parse benchmarks and the size counters. An answer
        // without text is stored as an empty string instead of stopping the setup.
        for (const auto& r : load) bodies[r.route] = client->request(r.route, r.body).text.value_or("");
    }

    // The engine goes before the platform it runs on, and the directory last, when no engine is
    // left to write into it. The error_code form keeps a failed removal from throwing out of the
    // destructor.
    ~Env() {
        eng.reset();
        use.reset();
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    // A client of its own, apart from the NetworkManager, with the same certificate file and token
    // as the game's. The caller owns it.
    std::unique_ptr<MyHTTPClient> newClient() const {
        MyHTTPClient::Options options;
        options.caFile = certs.caFile().string();
        auto client = std::make_unique<MyHTTPClient>(
            "https://127.0.0.1:" + std::to_string(server.port()) + "/api/", options);
        client->setAuth("bench-token");
        return client;
    }

    // A first entry: nothing in memory, nothing on disk.
    void forget() {
        // Run before each load: drops the state in memory, spoils the hash of the loaded
        // configuration and clears the world's files. The server's hash plus one cannot equal the
        // server's hash, so the tables from the last load do not pass for current ones.
        GameStateLoader::currState.reset();
        ConfigManager::editTables(
            [&](ConfigManager::Tables& t) { t.loadedConfigHash = routes.configHash() + 1; });
        DiskUtils::resetWorldFiles(routes.recipe().worldId, routes.recipe().defaultPlayerId);
    }

    void loadOnce() {
        eng->loadScene("GameLoadingScene");
        // From the second load on, InGameScene is still active from the load before. This step
        // lets the requested scene change take place before the loop tests the name; without it
        // the loop could end at once on the old scene.
        eng->step(0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Entering the game scene is not enough: background tasks may still be running, and their
        // work belongs to the load.
        while (eng->activeSceneName() != "InGameScene" || GameStateLoader::pendingBackgroundTaskCount() > 0) {
            if (eng->activeSceneName() == "ServerSelectScene")
                throw std::runtime_error("bench: the load failed");
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error("bench: the load did not end");
            // Leaves the processor to the network and server threads between steps. The end of a
            // load is therefore noticed up to about 0.2 ms late, which is little beside a time in
            // milliseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            eng->step(0);
        }
    }
};

// Built on the first call and destroyed at normal exit, which is when the temporary directory is
// removed.
Env& env() {
    static Env e;
    return e;
}

size_t answerBytes() {
    size_t n = 0;
    for (const auto& [route, body] : env().bodies) n += body.size();
    return n;
}

void BM_WorldLoad_Whole(benchmark::State& state) {
    Env& e = env();
    for (auto _ : state) {
        // Forgetting is preparation and stays outside the measured time.
        state.PauseTiming();
        e.forget();
        state.ResumeTiming();
        e.loadOnce();
    }
    // The dereference relies on at least one finished load, which the fixed five iterations
    // provide. The counters let a reader check that the world arrived in the intended size.
    const auto& s = *GameStateLoader::currState;
    state.counters["players"] = static_cast<double>(s.players.size());
    state.counters["alliances"] = static_cast<double>(s.clans.size());
    state.counters["rounds"] = static_cast<double>(s.ticksperRound.size());
    state.counters["tiles"] = static_cast<double>(s.tileStore.tiles.size());
    state.counters["answer_MB"] = static_cast<double>(answerBytes()) / 1e6;
}
// Wall-clock time, because much of a load is spent waiting or on other threads, which the main
// thread's processor time would miss.
BENCHMARK(BM_WorldLoad_Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every answer of the load fetched again, one after the other, read only as bytes.
void BM_WorldLoad_Wire(benchmark::State& state) {
    Env& e = env();
    // Made before the loop, so creating the client is not timed.
    auto client = e.newClient();
    for (auto _ : state)
        for (const auto& r : e.load) benchmark::DoNotOptimize(client->request(r.route, r.body));
    state.counters["answer_MB"] = static_cast<double>(answerBytes()) / 1e6;
}
BENCHMARK(BM_WorldLoad_Wire)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One route of the load, fetched again and again.
void BM_WorldLoad_WireRoute(benchmark::State& state) {
    Env& e = env();
    auto client = e.newClient();
    // The benchmark's argument is a position in the load table; at() throws if the range and the
    // table no longer match.
    const Route& r = e.load.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(r.route);
    for (auto _ : state) benchmark::DoNotOptimize(client->request(r.route, r.body));
    state.counters["answer_KB"] = static_cast<double>(e.bodies.at(r.route).size()) / 1e3;
}
BENCHMARK(BM_WorldLoad_WireRoute)
    ->DenseRange(0, 9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Covers both the JSON parse and the building of the tables, which replace those ConfigManager
// held. Throwing on failure keeps a rejected document from being reported as a fast time.
void parseConfig(const std::string& text) {
    if (!ConfigManager::initWorldConfig(json::parse(text), env().routes.configHash()))
        throw std::runtime_error("bench: the configuration does not read");
}

// Parses the text into a JSON tree, reads the records from it and indexes them by player id.
// Freeing the tree and the map falls within the timed call too.
void parsePlayers(const std::string& text) {
    MyHashMap<int64_t, std::shared_ptr<Player>> players;
    for (auto& p : Player::playerJsonSerializerSettings.readList(json::parse(text), jsonread::Path{}))
        players.insert(p->playerId, p);
    benchmark::DoNotOptimize(players);
}

void parseClans(const std::string& text) {
    MyHashMap<std::string, std::shared_ptr<Clan>> clans;
    for (auto& c : Clan::readList(json::parse(text), jsonread::Path{})) clans.insert(c->tag, c);
    benchmark::DoNotOptimize(clans);
}

// Turns a list of pairs into an ordered map: an entry with Item1 = 3 and Item2 = 40 gives ticks[3]
// = 40. A repeated Item1 keeps its first value, since emplace does not overwrite, and a missing
// field throws.
std::map<int32_t, int32_t> parseTicks(const std::string& text) {
    std::map<int32_t, int32_t> ticks;
    for (const auto& entry : json::parse(text))
        ticks.emplace(entry.at("Item1").get<int32_t>(), entry.at("Item2").get<int32_t>());
    return ticks;
}

// The bytes are binary, not JSON. They are read into a partial store and merged into a new one, so
// every call does the full merge and nothing carries over from the last.
void parseTiles(const std::string& bytes, const std::map<int32_t, int32_t>& ticks) {
    BinaryReader reader(bytes);
    TileStore::Partial delta;
    delta.readFromBinary(reader);
    TileStore store = TileStore::getNew();
    mergeTileDelta(store, delta, ticks);
    benchmark::DoNotOptimize(store);
}

// Every answer read the way the load reads it, from memory.
void BM_WorldLoad_Parse(benchmark::State& state) {
    Env& e = env();
    const auto& b = e.bodies;
    for (auto _ : state) {
        for (const char* small : {"open/ping", "getWorldDetails", "open/getSpawnStatus", "getConfigFileHash"})
            benchmark::DoNotOptimize(json::parse(b.at(small)));
        parseConfig(b.at("getConfigFile"));
        parsePlayers(b.at("getAllPlayers"));
        parseClans(b.at("getAllClans"));
        // Has to come before the tiles, because the merge needs these ticks.
        const auto ticks = parseTicks(b.at("getPlayerSpecificInformation"));
        parseTiles(b.at("v1/getMiniMapTiles"), ticks);
    }
}
BENCHMARK(BM_WorldLoad_Parse)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same, route by route.
void BM_WorldLoad_ParseRoute(benchmark::State& state) {
    Env& e = env();
    const auto& b = e.bodies;
    // Read once before the loop, so the tile route's time leaves it out. BM_WorldLoad_Parse does
    // include it, so the four routes do not add up to that total.
    const auto ticks = parseTicks(b.at("getPlayerSpecificInformation"));
    const int which = static_cast<int>(state.range(0));
    // The order must match the cases of the switch and the range 0 to 3 below; position 3, the
    // tiles, is handled by default.
    const char* names[] = {"getConfigFile", "getAllPlayers", "getAllClans", "v1/getMiniMapTiles"};
    state.SetLabel(names[which]);
    for (auto _ : state) {
        switch (which) {
            case 0:
                parseConfig(b.at("getConfigFile"));
                break;
            case 1:
                parsePlayers(b.at("getAllPlayers"));
                break;
            case 2:
                parseClans(b.at("getAllClans"));
                break;
            default:
                parseTiles(b.at("v1/getMiniMapTiles"), ticks);
                break;
        }
    }
    state.counters["answer_KB"] = static_cast<double>(b.at(names[which]).size()) / 1e3;
}
BENCHMARK(BM_WorldLoad_ParseRoute)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
