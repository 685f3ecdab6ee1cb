// Costs of drawing the map beside the game's own frames: the default run's in-game scene of the
// generated world (local test servers, 12 active chunks with their terrain, water and decorations, the
// in-game UI), with 50 entity models added to each active chunk, each walked to and fro every frame as
// an animation queue would. Drawn at 1280 x 720 on Mesa's software rasteriser, once for the renderer's
// submission alone and once waiting for the rasteriser, and at 320 x 240 to tell the renderer's own
// work from filling pixels. Counters: allocations and GPU uploads per drawn frame, 0 while nothing but
// transforms changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/GameInitializer.h"
#include "core/net/NetworkManager.h"
#include "core/storage/SettingsManager.h"
#include "engine/Engine.h"
#include "engine/Camera.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/render/MaterialLook.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "guidance/IG.h"
#include "platform/Platform.h"
#include "scenes/Scenes.h"
#include "AllocationCount.h"
#include "FrameTimes.h"
#include "testserver/LocalServers.h"

namespace {

using namespace engine;

constexpr int ENTITIES = 50;
constexpr float FRAME = 1.f / 60.f;

// Walks its entity to and fro by half a hex width, as a unit's move animation does.
class Walker final : public Component {
public:
    void update(float) override {
        const float t = engine().time() + phase;
        transform().localPosition = {home.x + 12.f * std::sin(t * 3.1415f), home.y, home.z};
    }
    Vector3 home;
    float phase = 0;
};

struct World {
    std::unique_ptr<testserver::LocalServers> servers;
    std::unique_ptr<Engine> eng;
    std::unique_ptr<platform::Platform> services;
    std::unique_ptr<platform::Platform::Use> useServices;
    std::unique_ptr<render::GlContext> context;
    std::unique_ptr<render::Renderer> renderer;
    std::string error;
    int chunks = 0;
    std::vector<Walker*> walkers;

    World() {
        context = render::makeOffscreenContext(error);
        if (context) renderer = render::Renderer::create(render::Renderer::defaultFontFile(), error);
        if (!renderer) return;

        // The default run's start, as the program makes it.
        servers = std::make_unique<testserver::LocalServers>();
        NetworkManager::Settings network;
        network.mainServerHost = "127.0.0.1";
        network.mainServerPort = servers->mainServer().port();
        network.client.caFile = servers->caFile().string();
        NetworkManager::setSettings(network);
        const std::filesystem::path data = std::filesystem::temp_directory_path() / "render_bench_data";
        std::filesystem::remove_all(data);
        EngineOptions opts;
        opts.manualClock = false;
        eng = std::make_unique<Engine>(opts);
        eng->app().persistentDataPath = data.string();
        eng->app().screenWidth = 1280;
        eng->app().screenHeight = 720;
        platform::Platform::DesktopSettings ps;
        ps.deviceId = eng->app().deviceId;
        ps.logFolder = data / "logs";
        ps.credentialsFile = data / "credentials";
        services = std::make_unique<platform::Platform>(platform::Platform::desktop(ps));
        useServices = std::make_unique<platform::Platform::Use>(*services);
        registerAllScenes(*eng);
        GameInitializer::init(*eng);
        servers->serveAccountsAndWorlds(eng->nowMs());
        testserver::AccountRoutes& accounts = *servers->accounts();
        const int64_t me = accounts.addAccount("LocalPlayer");
        accounts.patchRecord(me, {{"campaignProgress", {3, 0, 0, 0, 0}}});
        const int32_t worldId = servers->worldState().recipe().worldId;
        accounts.setJoinStatus(me, worldId, 1);
        servers->worldState().setStanding(me, testserver::WorldStateRoutes::SPAWNEDANDALIVE);
        SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, accounts.issueToken(me));
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", worldId);
        eng->loadScene("AppStartScene");

        // Up to the in-game scene with its chunks finished.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto ready = [&] {
            if (eng->activeSceneName() != "InGameScene" || !IG::S || !IG::S->mapManager) return false;
            int finished = 0;
            for (const auto& [coord, capsule] : IG::S->mapManager->getGeneratedChunks())
                if (capsule && capsule->gameObject().activeInHierarchy() && capsule->fullyInitialized)
                    ++finished;
            return finished >= 12;
        };
        while (!ready() && std::chrono::steady_clock::now() < until) {
            eng->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ready()) {
            error = "the in-game scene did not get its 12 active chunks";
            renderer.reset();
            return;
        }
        for (int i = 0; i < 30; ++i) eng->frame();  // decorations placed

        const char* unitMaterials[] = {"materials/units/antike_infantry/0",
                                       "materials/units/antike_infantry/1",
                                       "materials/units/antike_infantry/2"};
        for (const auto& [coord, capsule] : IG::S->mapManager->getGeneratedChunks()) {
            if (!capsule || !capsule->chunk || !capsule->chunk->gameObject().activeInHierarchy()) continue;
            ++chunks;
            for (int e = 0; e < ENTITIES; ++e) {
                GameObject* o = eng->createObject("Unit", &capsule->gameObject());
                auto* walker = o->addComponent<Walker>();
                walkers.push_back(walker);
                walker->home = {12.f + 22.f * static_cast<float>(e % 10), 5.01f,
                                12.f + 40.f * static_cast<float>(e / 10)};
                walker->phase = 0.1f * static_cast<float>(e);
                eng->createObject("Mesh", o)->addComponent<MeshRenderer>()->sharedMaterial =
                    &eng->materials().get(unitMaterials[e % 3]);
            }
        }
        eng->frame();
        renderer->render(*eng);  // first uploads
        glFinish();
    }
};

World& world() {
    static World* w = new World();  // kept to the end: the servers' threads outlive the benchmarks
    return *w;
}

// The game's own frame of the scene: every component of the in-game scene and the walkers.
void GameUpdate(benchmark::State& state) {
    World& w = world();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    for (auto _ : state) w.eng->frame();
    state.counters["chunks"] = w.chunks;
}
BENCHMARK(GameUpdate)->Unit(benchmark::kMicrosecond);

// The in-game UI's layout pass of a frame in which nothing changed (counters: allocations and relayouts
// per frame, both 0), and a full relayout of the HUD's and the map's canvases, against GameUpdate.
void HudLayoutUnchanged(benchmark::State& state) {
    World& w = world();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    engine::LayoutRebuilder::updateLayouts();  // what the last frame left
    const int64_t rebuilds = engine::LayoutRebuilder::rebuildCount();
    int64_t allocs = 0;
    for (auto _ : state) {
        allocs += bench::allocationsDuring([&] {
            engine::LayoutRebuilder::updateLayouts();
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
    state.counters["relayouts/frame"] =
        static_cast<double>(engine::LayoutRebuilder::rebuildCount() - rebuilds) / n;
}
BENCHMARK(HudLayoutUnchanged)->Unit(benchmark::kMicrosecond);

void HudFullRelayout(benchmark::State& state) {
    World& w = world();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    std::vector<engine::RectTransform*> canvases;
    for (const auto& root : w.eng->scene().roots)
        if (root->name() == "HUDCanvas" || root->name() == "MapCanvas")
            if (auto* rt = root->getComponent<engine::RectTransform>()) canvases.push_back(rt);
    if (canvases.size() != 2) return state.SkipWithError("the HUD's or the map's canvas is missing");
    const int64_t rebuilds = engine::LayoutRebuilder::rebuildCount();
    for (auto _ : state)
        for (engine::RectTransform* rt : canvases) engine::LayoutRebuilder::forceRebuildLayoutImmediate(*rt);
    state.counters["relayouts/frame"] =
        static_cast<double>(engine::LayoutRebuilder::rebuildCount() - rebuilds) /
        static_cast<double>(state.iterations());
}
BENCHMARK(HudFullRelayout)->Unit(benchmark::kMicrosecond);

// The game's frame of the scene without drawing (the walkers still, so the default run's scene
// alone), back to back with warm caches, and paced as the program runs it: a frame's length asleep
// before each step, so caches are cold as in play. Both step the engine by a frame's length, so both
// do a frame's work of timed things. Each step's wall time goes into the mean and the 99th percentile;
// cpu_mean_ms is the main thread's own CPU time of a step, which tells the program's work from time
// spent waiting for the processor or for memory after the pause (the machine's, not the program's).
// PacedAwake waits the frame's length spinning on the clock instead of asleep: real time passes as
// in play and the thread does not give up its core (a loaded machine still takes it). ClockOnly runs
// back to back but moves the game's clock by about a frame's length before each step: the work that
// follows real time, with warm caches.
enum class Pacing { NONE, ASLEEP, AWAKE, CLOCK_ONLY };
void SceneStep(benchmark::State& state, Pacing pacing) {
    World& w = world();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    struct StillWalkers {
        World& w;
        explicit StillWalkers(World& w) : w(w) {
            for (Walker* walker : w.walkers) walker->setEnabled(false);
        }
        ~StillWalkers() {
            for (Walker* walker : w.walkers) walker->setEnabled(true);
        }
    } still(w);
    std::vector<double> ms;
    double cpuMs = 0;
    const auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    int64_t allocs = 0;
    const int64_t rebuilds = engine::LayoutRebuilder::rebuildCount();
    for (auto _ : state) {
        if (pacing == Pacing::ASLEEP)
            std::this_thread::sleep_for(std::chrono::duration<float>(FRAME));  // the pacing measured
        if (pacing == Pacing::CLOCK_ONLY) w.eng->advanceClock(17);
        if (pacing == Pacing::AWAKE)
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::duration<float>(FRAME);
                 std::chrono::steady_clock::now() < until;) {
            }
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        allocs += bench::allocationsDuring([&] { w.eng->step(FRAME); });
        const auto took = std::chrono::steady_clock::now() - start;
        cpuMs += threadCpuMs() - cpuStart;
        ms.push_back(std::chrono::duration<double, std::milli>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    if (ms.empty()) return;
    bench::reportFrameTimes(state, ms);
    state.counters["cpu_mean_ms"] = cpuMs / static_cast<double>(ms.size());
    state.counters["allocs/step"] = static_cast<double>(allocs) / static_cast<double>(ms.size());
    state.counters["relayouts/step"] =
        static_cast<double>(engine::LayoutRebuilder::rebuildCount() - rebuilds) / static_cast<double>(ms.size());
    const Engine::FrameListSizes lists = w.eng->frameListSizes();
    state.counters["updating"] = static_cast<double>(lists.updating);
    state.counters["lateUpdating"] = static_cast<double>(lists.lateUpdating);
    state.counters["starting"] = static_cast<double>(lists.starting);
}
// Back to back last, so that it steps the scene as the paced runs left it (the scene goes on waking
// parts of its UI as real time passes).
BENCHMARK_CAPTURE(SceneStep, Paced, Pacing::ASLEEP)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SceneStep, PacedAwake, Pacing::AWAKE)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SceneStep, ClockOnly, Pacing::CLOCK_ONLY)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SceneStep, BackToBack, Pacing::NONE)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

// The world's vertices of the objects inside the main camera's view: a mesh counts whole when one of
// its vertices projects inside the view, a stand-in shape or a sprite when its position does. What
// the renderer's submitted vertices are held against.
int64_t verticesInView(Engine& eng) {
    const Camera* cam = Camera::main();
    if (!cam) return 0;
    const Camera::Projection view = cam->projection();
    const auto inside = [&](Vector3 world) {
        const Vector3 s = view.worldToScreenPoint(world);
        return s.z >= cam->nearClipPlane && s.z <= cam->farClipPlane && s.x >= 0.f && s.x <= view.width &&
               s.y >= 0.f && s.y <= view.height;
    };
    constexpr int64_t BOX = 24, CONE = 36, QUAD = 4;  // the renderer's stand-in shapes
    int64_t n = 0;
    for (Component* c : eng.drawnList(Engine::Drawn::SPRITE))
        if (c->isActiveAndEnabled() && inside(c->transform().position())) n += QUAD;
    for (Component* c : eng.drawnList(Engine::Drawn::MESH)) {
        const auto* r = static_cast<const MeshRenderer*>(c);
        if (!r->isActiveAndEnabled() || !r->sharedMaterial) continue;
        const MeshFilter* filter = r->gameObject().getComponent<MeshFilter>();
        if (filter && filter->mesh && !filter->mesh->triangles.empty()) {
            const Transform& t = r->transform();
            for (const Vector3& v : filter->mesh->vertices)
                if (inside(t.transformPoint(v))) {
                    n += static_cast<int64_t>(filter->mesh->vertices.size());
                    break;
                }
        } else if (!filter) {
            const render::MaterialLook look = render::MaterialLook::of(r->sharedMaterial->name());
            if (look.shape != render::MaterialLook::Shape::NONE && look.shader != render::MaterialLook::Shader::FOG &&
                inside(r->transform().position()))
                n += look.shape == render::MaterialLook::Shape::CONE ? CONE : BOX;
        }
    }
    return n;
}

void reportDrawCounters(benchmark::State& state, World& w, const render::Renderer::Stats& before,
                        int64_t allocs, double frames) {
    const render::Renderer::Stats& now = w.renderer->stats();
    state.counters["allocs/frame"] = static_cast<double>(allocs) / frames;
    state.counters["uploads/frame"] =
        static_cast<double>(now.meshUploads - before.meshUploads + now.bufferUploads - before.bufferUploads) /
        frames;
    state.counters["draws"] = static_cast<double>(now.drawCalls);
    state.counters["vertices"] = static_cast<double>(now.vertices);
    state.counters["uiVertices"] = static_cast<double>(now.uiVertices);
    state.counters["culled"] = static_cast<double>(now.culled);
    const int64_t inView = verticesInView(*w.eng);
    state.counters["verticesInView"] = static_cast<double>(inView);
    state.counters["submittedPerInView"] =
        inView > 0 ? static_cast<double>(now.vertices) / static_cast<double>(inView) : 0.0;
}

// Drawing the frame the update left.
void Draw(benchmark::State& state, bool finish, int width, int height) {
    World& w = world();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    w.eng->app().screenWidth = width;
    w.eng->app().screenHeight = height;
    w.renderer->render(*w.eng);  // the framebuffer at this size
    const render::Renderer::Stats before = w.renderer->stats();
    int64_t allocs = 0;
    for (auto _ : state) {
        allocs += bench::allocationsDuring([&] {
            w.renderer->render(*w.eng);
        });
        if (finish) glFinish();
    }
    reportDrawCounters(state, w, before, allocs, static_cast<double>(state.iterations()));
    w.eng->app().screenWidth = 1280;
    w.eng->app().screenHeight = 720;
}
BENCHMARK_CAPTURE(Draw, Submit1280x720, false, 1280, 720)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Draw, Finished1280x720, true, 1280, 720)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Draw, Finished320x240, true, 320, 240)->Unit(benchmark::kMicrosecond);

// Drawing after a game frame, as in play: the walkers move and a HUD label changes its text between
// draws. Only the drawing's submission is timed (the renderer's own work and the driver's calls).
void DrawAfterGameFrame(benchmark::State& state) {
    World& w = world();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    RichText* label = nullptr;
    for (const auto& root : w.eng->scene().roots)
        if (root->name() == "HUDCanvas") label = root->getComponentInChildren<RichText>();
    if (!label) return state.SkipWithError("the HUD has no label");
    const std::string kept = label->text;
    w.renderer->render(*w.eng);
    const render::Renderer::Stats before = w.renderer->stats();
    int64_t allocs = 0, frame = 0;
    for (auto _ : state) {
        label->text = "Round " + std::to_string(++frame % 100);
        w.eng->frame();
        const auto start = std::chrono::steady_clock::now();
        allocs += bench::allocationsDuring([&] {
            w.renderer->render(*w.eng);
        });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    label->text = kept;
    reportDrawCounters(state, w, before, allocs, static_cast<double>(state.iterations()));
}
BENCHMARK(DrawAfterGameFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
