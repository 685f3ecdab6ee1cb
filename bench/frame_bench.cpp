// Costs of the in-game map's frames: decoding one chunk's activity, 7 rounds of 63 ticks with 50 units
// that move every tick, from the chunk's file (replay form, as after a restart) and from a
// "getChunkActivity" answer (wire form, converted); engine frames of the replayed map, 12 active chunks
// of 50 units that move every tick, one tick step every 2 s, back to back and paced; and whole engine
// frames of the map's entities, 160 units in view playing a mix of moves, ranged attacks with
// projectiles and numbers, melee fights and deaths, tick after tick (mean, 99th percentile and worst
// frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/WebanswerSmall.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/objects/UnitContainer.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/replay/ChunkEntityManager.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "support/InlineActivityOutside.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/MilitaryUnit.h"
#include "world/rules/ConfigManager.h"
#include "FrameTimes.h"

namespace {

using json = nlohmann::json;

constexpr int32_t ROUNDS = 7, TICKS = 63, UNITS = 50;
constexpr Int2D CHUNK{2, 3};

std::string hex(int32_t x, int32_t y) {
    return std::to_string(x) + "-" + std::to_string(y);
}

// The units walk to and fro along their rows of the chunk, each move with both halves in the chunk.
json wedge(int32_t round, Int2D chunk = CHUNK) {
    json entities = json::array(), actions = json::array(), claims = json::array();
    const int32_t x0 = chunk.x * 10, y0 = chunk.y * 10;
    auto xAt = [x0](int32_t u, int32_t t) { return x0 + (u % 5) * 2 + t % 2; };
    for (int32_t t = 0; t < TICKS; ++t) {
        json es = json::array(), as = json::array(), cs = json::array();
        for (int32_t u = 0; u < UNITS; ++u) {
            const int32_t y = y0 + u / 5, x = xAt(u, t);
            const int64_t id = 70'000 + 100 * (chunk.y * 10 + chunk.x) + u;
            es.push_back(
                {{"$type", "MU"}, {"i", id}, {"p", hex(x, y)}, {"t", 3}, {"o", 7}, {"l", 1}, {"h", 10}});
            json from = {{"i", id},  {"aT", 3}, {"s", true}, {"t", 3}, {"l", 1}, {"p", hex(xAt(u, t + 1), y)},
                         {"v", true}};
            json to = {{"i", id}, {"aT", 3}, {"s", false}, {"t", 3}, {"l", 1}, {"p", hex(x, y)}, {"v", true}};
            json a = from, b = to;
            a["c"] = to;
            b["c"] = from;
            as.push_back(std::move(a));
            as.push_back(std::move(b));
        }
        for (int32_t k = 0; k < 20; ++k)
            cs.push_back({{"Item1", hex(x0 + k % 10, y0 + k / 10)}, {"Item2", 7 + round % 2}});
        entities.push_back(std::move(es));
        actions.push_back(std::move(as));
        claims.push_back(std::move(cs));
    }
    return {{"entityticks", entities}, {"actionticks", actions}, {"claimedbyticks", claims}};
}

struct Data {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "frame_bench_activity";
    std::vector<ChunkActivityLoader::KnownRound> rounds;
    std::string answer;
    Data() {
        std::filesystem::create_directories(folder);
        std::string file;
        for (int32_t r = 1; r <= ROUNDS; ++r) {
            rounds.push_back({r, TICKS});
            const json w = wedge(r);
            if (!answer.empty()) answer += '\n';
            answer += json{{"Item1", CHUNK.toText()}, {"Item2", {{"Item1", r}, {"Item2", w}}}}.dump();
            ActivityRound round = ActivityRound::ActivityRoundWedge::fromJson(w, {}).toActivityRound(CHUNK);
            file += ChunkActivityLoader::fileLine(r, &round) + "\n";
        }
        std::ofstream(folder / "Chunk_2-3_Activity", std::ios::binary) << file;
        std::filesystem::create_directories(folder / "answer");
    }
    ~Data() { std::filesystem::remove_all(folder); }
};

Data& data() {
    static Data d;
    return d;
}

void ChunkActivityFromFile(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        auto outside = std::make_shared<InlineActivityOutside>();
        ChunkActivityLoader loader(nullptr, CHUNK, d.folder.string(), d.rounds, outside);
        loader.checkLoadWindow(3, 0);  // the whole 7 rounds
        outside->run();
        if (!loader.getActivity(6)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(loader.getActivity(0));
    }
    state.counters["rounds"] = ROUNDS;
}
BENCHMARK(ChunkActivityFromFile)->Unit(benchmark::kMillisecond);

void ChunkActivityFromAnswer(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(d.folder / "answer" / "Chunk_2-3_Activity");
        auto outside = std::make_shared<InlineActivityOutside>();
        outside->answerText = d.answer;
        state.ResumeTiming();
        ChunkActivityLoader loader(nullptr, CHUNK, (d.folder / "answer").string(), d.rounds, outside);
        loader.checkLoadWindow(3, 0);
        outside->run();  // reads, converts, stores and writes the file
        if (!loader.getActivity(6)) state.SkipWithError("not decoded");
    }
}
BENCHMARK(ChunkActivityFromAnswer)->Unit(benchmark::kMillisecond);

// The anchors of the two above: the JSON library's bare parse of the same bytes into a value, per line
// as the loader takes them.
void parseLines(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        size_t from = 0;
        while (from < text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            if (end > from) benchmark::DoNotOptimize(json::parse(text.begin() + from, text.begin() + end));
            from = end + 1;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void ChunkActivityFileBareParse(benchmark::State& state) {
    std::ifstream in(data().folder / "Chunk_2-3_Activity", std::ios::binary);
    parseLines(state, std::string(std::istreambuf_iterator<char>(in), {}));
}
BENCHMARK(ChunkActivityFileBareParse)->Unit(benchmark::kMillisecond);
void ChunkActivityAnswerBareParse(benchmark::State& state) {
    parseLines(state, data().answer);
}
BENCHMARK(ChunkActivityAnswerBareParse)->Unit(benchmark::kMillisecond);

// ---- entity frames

// The world map's view as far as the containers use it: the camera and the pool.
class BenchView final : public EntityContext {
public:
    void freeEntityContainer(Entity& entity) override { pool->freeEntityContainer(entity); }
    bool pauseAnimatorsOnIdle() override { return true; }
    AssetPool* pool = nullptr;
};

using ActionType = EntityAction::ActionType;

constexpr int32_t FIELD_UNITS = 160, FIELD_COLUMNS = 16;
// Frames per replayed tick: the longest queue of the mix (a melee fight that kills) and a little.
constexpr int32_t FRAMES_PER_TICK = 204;
constexpr float FRAME = 1.f / 60.f;

struct Field {
    engine::Engine eng;
    BenchView* view = nullptr;
    AssetPool* pool = nullptr;
    std::vector<std::unique_ptr<MilitaryUnit>> units;
    int32_t tick = 0;

    Field() {
        ConfigManager::editTables([](ConfigManager::Tables& t) {
            t.unitConfigs.clear();
            for (int type = 0; type <= static_cast<int>(PlayerEntityType::PIRATEBASELAND); ++type) {
                ConfigManager::PlayerEntitySeriesConfig series;
                series.type = static_cast<PlayerEntityType>(type);
                series.fieldtype = HexTerrain::LAND;
                for (int level = 0; level < 10; ++level) {
                    ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig c;
                    c.tier = level;
                    c.hp = 10 + 10 * level;
                    series.levels.push_back(c);
                }
                t.unitConfigs.push_back(series);
            }
        });
        engine::GameObject* keep = eng.createObject("KeepAlive_G");
        keep->setActive(false);
        G* g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->soundStorage = SoundStorage::build(*keep);
        g->mainSoundSystem = MainSoundSystem::build(*keep);
        keep->setActive(true);
        auto* camera = eng.createObject("rig")->addComponent<CameraController>();
        camera->setEnabled(false);
        camera->transform().localPosition = Utils::coordToVec({FIELD_COLUMNS / 2, 5}, 0.f);
        view = eng.createObject("view")->addComponent<BenchView>();
        view->cameraController = camera;
        engine::GameObject* poolObject = eng.createObject("AssetPool");
        pool = poolObject->addComponent<AssetPool>();
        pool->entityParent = eng.createObject("Entities", poolObject);
        view->pool = pool;
        for (int32_t i = 0; i < FIELD_UNITS; ++i) {
            auto u = std::make_unique<MilitaryUnit>();
            u->i = i + 1;
            u->t = i % 3 == 0 ? PlayerEntityType::ARCHER : PlayerEntityType::SWORDSMAN;
            u->l = 5;
            u->o = i % 2;
            u->h = 40;
            u->p = {2 * (i % FIELD_COLUMNS), i / FIELD_COLUMNS};
            units.push_back(std::move(u));
        }
        for (int i = 0; i < 3; ++i) {
            playTick();
            for (int f = 0; f < FRAMES_PER_TICK; ++f) eng.step(FRAME);
        }
    }

    // As the pool assigns an object, with this view.
    void assign(MilitaryUnit& u) {
        EntityContainer* c = pool->getExistingPlayerEntityContainer(u.t, u.l);
        const bool reused = c != nullptr;
        if (!c) c = pool->createNewPlayerEntityContainer(u.t, u.l, pool->entityParent, view);
        c->entity = &u;
        u.container = c;
        if (reused) {
            c->setSoftActive(true);
        } else {
            c->onSpawn();
        }
        c->resetAll(false);
        c->updateVisuals();
    }

    // Both sides of a pair: a's action and b's, linked.
    static std::pair<std::shared_ptr<EntityAction>, std::shared_ptr<EntityAction>> pair(
        ActionType type, const MilitaryUnit& a, const MilitaryUnit& b) {
        auto first = std::make_shared<EntityAction>(), second = std::make_shared<EntityAction>();
        first->aT = second->aT = type;
        first->s = true;
        first->p = a.p;
        second->p = b.p;
        first->t = a.t;
        second->t = b.t;
        first->l = a.l;
        second->l = b.l;
        first->v = second->v = true;
        first->d = second->d = Utils::distanceInTilewidthFractions(a.p, b.p);
        first->a = 6;
        second->a = 9;
        first->c = std::make_shared<EntityAction>(*second);
        second->c = std::make_shared<EntityAction>(*first);
        first->c->c.reset();
        second->c->c.reset();
        return {first, second};
    }

    // One replayed tick: units in pairs of neighbours, by pair: moves, ranged attacks, melee fights,
    // fights that kill and deaths; the fallen come back on the next tick.
    void playTick() {
        for (int32_t i = 0; i + 1 < FIELD_UNITS; i += 2) {
            MilitaryUnit& a = *units[static_cast<size_t>(i)];
            MilitaryUnit& b = *units[static_cast<size_t>(i + 1)];
            for (MilitaryUnit* u : {&a, &b}) {
                if (!u->container) {
                    assign(*u);
                } else {
                    EntityContainer::of(u->container)->resetTransform();
                    EntityContainer::of(u->container)->resetAnim(false);
                }
            }
            std::pair<std::shared_ptr<EntityAction>, std::shared_ptr<EntityAction>> actions;
            switch ((i / 2 + tick) % 8) {
                case 0:
                case 1:
                case 2: {  // both step forth and back along their row
                    actions = pair(ActionType::MOVE, a, a);
                    actions.first->c->p = a.p + Int2D{tick % 2 == 0 ? 1 : -1, 0};
                    auto back = pair(ActionType::MOVE, b, b);
                    back.first->c->p = b.p + Int2D{tick % 2 == 0 ? 1 : -1, 0};
                    a.p = actions.first->c->p;
                    b.p = back.first->c->p;
                    EntityContainer::of(a.container)->playAction(actions.first, true, false);
                    EntityContainer::of(b.container)->playAction(back.first, true, false);
                    continue;
                }
                case 3:
                case 4:
                    actions = pair(ActionType::RANGEATTACK, a, b);
                    break;
                case 5:
                    actions = pair(ActionType::MELEEATTACK, a, b);
                    break;
                case 6:
                    actions = pair(ActionType::MELEEATTACK, a, b);
                    actions.second->k = true;
                    actions.second->v = false;
                    actions.first->c->k = true;
                    actions.first->c->v = true;
                    break;
                default: {
                    actions = pair(ActionType::RANGEATTACK, a, b);
                    actions.second->k = true;
                    actions.second->v = false;
                    actions.first->c->k = true;
                    break;
                }
            }
            EntityContainer::of(a.container)->playAction(actions.first, true, false);
            EntityContainer::of(b.container)->playAction(actions.second, true, false);
        }
        ++tick;
    }
};

void EntityFrames(benchmark::State& state) {
    Field field;
    std::vector<double> ms;
    int32_t frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A tick change starts every container's next action within the frame.
        if (frame++ % FRAMES_PER_TICK == 0) field.playTick();
        field.eng.step(FRAME);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (ms.empty()) return;
    bench::reportFrameTimes(state, ms);
    state.counters["units"] = FIELD_UNITS;
}
BENCHMARK(EntityFrames)->Unit(benchmark::kMillisecond)->Iterations(FRAMES_PER_TICK * 8);

// ---- engine frames of the replayed map

// The map as the in-game scene streams it, without terrain: the app's asset registries, the pool, the
// streaming around a camera that stays put, and the 12 active chunks with two rounds of activity each
// in memory. Chunks show ticks as the streaming serves them, one per frame.
struct ReplayedMap {
    engine::Engine eng;
    IG* ig = nullptr;
    CameraController* camera = nullptr;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "frame_bench_replay";

    explicit ReplayedMap(bool admitEveryPoint) {
        std::filesystem::create_directories(folder);
        engine::GameObject* keep = eng.createObject("KeepAlive_G");
        keep->setActive(false);
        G* g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->soundStorage = SoundStorage::build(*keep);
        g->mainSoundSystem = MainSoundSystem::build(*keep);
        keep->setActive(true);
        auto state = std::make_shared<GameStateLoader::State>();
        state->ticksperRound = {{1, TICKS}, {2, TICKS}};
        state->tiles_p_a = 100;
        state->chunks_p_a = 10;
        GameStateLoader::currState = state;
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 0;

        ig = eng.createObject("IG")->addComponent<IG>();
        camera = eng.createObject("MapCameraRig")->addComponent<CameraController>();
        camera->setEnabled(false);
        camera->admitsEveryPoint = admitEveryPoint;
        // Over the middle of the 4 x 3 active chunks around chunk (4, 4).
        camera->transform().localPosition =
            MapManager::chunkPosition({4, 4}) + engine::Vector3{120.f, 5.01f, 0.f};
        engine::GameObject* view = eng.createObject("MapView");
        view->setActive(false);
        ig->mapView = view->addComponent<MapView>();
        ig->mapView->cameraController = camera;
        engine::GameObject* poolObject = eng.createObject("AssetPool");
        poolObject->setActive(false);
        ig->assetPool = poolObject->addComponent<AssetPool>();
        ig->assetPool->entityParent = eng.createObject("Entities", poolObject);
        ig->assetPool->assetParent = eng.createObject("MapAssets", poolObject);
        poolObject->setActive(true);
        ig->mapManager = MapManager::build(eng);
        for (int i = 0; i < 40; ++i) eng.step(1.f / 60);  // the windows are built and switched on

        const std::vector<ChunkActivityLoader::KnownRound> rounds = {{1, TICKS}, {2, TICKS}};
        for (const Int2D offset : MapManager::toActiveOffsets) {
            const Int2D c = ig->mapManager->currentActiveblChunk + offset;
            TerrainChunkCapsule* capsule = ig->mapManager->generatedChunk(c);
            if (!capsule || !capsule->chunk) continue;
            capsule->fullyInitialized = capsule->containsAnyOwnTiles = true;
            auto loader = std::make_unique<ChunkActivityLoader>(capsule->chunk, c, folder.string(), rounds,
                                                                std::make_shared<InlineActivityOutside>());
            for (int32_t r = 0; r < 2; ++r) {
                ActivityRound round =
                    ActivityRound::ActivityRoundWedge::fromJson(wedge(r + 1, c), {}).toActivityRound(c);
                loader->addActivityToRAM(r, std::make_unique<ActivityRound>(std::move(round)));
            }
            capsule->chunk->activityLoader = std::move(loader);
            capsule->chunk->onTickChangeInstant(true, false);
        }
        for (int i = 0; i < 20; ++i) eng.step(1.f / 60);  // every chunk shows tick 0
    }
    ~ReplayedMap() {
        GameStateLoader::currState.reset();
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 0;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    size_t animating() {
        size_t n = 0;
        for (const Int2D offset : MapManager::toActiveOffsets)
            if (TerrainChunkCapsule* capsule =
                    ig->mapManager->generatedChunk(ig->mapManager->currentActiveblChunk + offset))
                if (capsule->chunk && capsule->chunk->activityLoader)
                    if (const auto* tick = capsule->chunk->activityLoader->getEntities(
                            MapView::currentRoundIndex, MapView::currentTick))
                        for (const auto& [id, e] : *tick)
                            n += e->container && EntityContainer::of(e->container)->getRunningUnitAction() ? 1 : 0;
        return n;
    }
};

// Frames of 1/60 s; the replay steps one tick every 2 s (120 frames) through both rounds, or through
// the first tickSteps ticks. Paced, a frame's length asleep comes before each frame, as the program
// runs them (caches cold, real time passing). Each frame's wall time goes into the mean, the 99th
// percentile and the worst frame.
void replayFrames(benchmark::State& state, bool admitEveryPoint, bool paced = false,
                  int32_t tickSteps = 2 * TICKS - 1) {
    ReplayedMap map(admitEveryPoint);
    std::vector<double> frames;
    size_t mostAnimating = 0;
    for (auto _ : state) {
        for (int32_t step = 0; step < tickSteps; ++step) {
            MapView::increaseTick();
            for (int32_t f = 0; f < 120; ++f) {
                if (paced) std::this_thread::sleep_for(std::chrono::microseconds(16'667));  // the pacing measured
                const auto start = std::chrono::steady_clock::now();
                map.eng.step(1.f / 60);
                frames.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
                if (f == 20) mostAnimating = std::max(mostAnimating, map.animating());
            }
        }
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames) sum += f;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["mean_ms"] = frames.empty() ? 0 : sum / static_cast<double>(frames.size());
    state.counters["p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
    state.counters["worst_ms"] = frames.empty() ? 0 : frames.back();
    state.counters["animating"] = static_cast<double>(mostAnimating);
}

void ReplayFramesEverythingInView(benchmark::State& state) {
    replayFrames(state, true);
}
BENCHMARK(ReplayFramesEverythingInView)->Iterations(1)->Unit(benchmark::kMillisecond);

void ReplayFramesMapViewArea(benchmark::State& state) {
    replayFrames(state, false);
}
BENCHMARK(ReplayFramesMapViewArea)->Iterations(1)->Unit(benchmark::kMillisecond);

// The map's view area paced, over 8 ticks (16 s of frames).
void ReplayFramesMapViewAreaPaced(benchmark::State& state) {
    replayFrames(state, false, true, 8);
}
BENCHMARK(ReplayFramesMapViewAreaPaced)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
