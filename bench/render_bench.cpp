// Costs of drawing the map: 12 active chunks (a terrain and a water mesh each, 20 decorations) with
// 50 entities each, at 1280 x 720 and 320 x 240 on Mesa's software rasteriser, beside the engine's own frame
// of the same scene (every entity's component steps its position, as an animation queue does). Counters:
// allocations and GPU uploads per drawn frame, which stay 0 while nothing but transforms changes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/Camera.h"
#include "engine/ComputeBuffer.h"
#include "engine/Engine.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"

namespace {
std::atomic<int64_t> allocations{0};
}

// Counting replacements of the global allocation functions; GCC takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using namespace engine;

constexpr int CHUNKS_X = 4, CHUNKS_Z = 3, ENTITIES = 50, DECORATIONS = 20;
constexpr int MAP = 40;  // hexes per side of the shader maps
constexpr float CHUNK_W = 240.f, CHUNK_H = 207.846f;

// Walks its entity to and fro by a hex width every second.
class Walker final : public Component {
public:
    void update(float) override {
        const float t = engine().time() + phase;
        transform().localPosition = {home.x + 12.f * std::sin(t * 3.1415f), home.y, home.z};
    }
    Vector3 home;
    float phase = 0;
};

// A height field of about the size the terrain meshes keep (some 1,500 points per chunk).
std::shared_ptr<Mesh> terrainMesh() {
    constexpr int NX = 40, NZ = 36;
    auto m = std::make_shared<Mesh>();
    for (int z = 0; z < NZ; ++z)
        for (int x = 0; x < NX; ++x) {
            const float px = CHUNK_W * x / (NX - 1), pz = CHUNK_H * z / (NZ - 1);
            m->vertices.push_back(
                {px, 3.f + 2.01f * (std::sin(px * 0.05f) * std::cos(pz * 0.05f) > 0 ? 1.f : 0.f), pz});
        }
    for (int z = 0; z + 1 < NZ; ++z)
        for (int x = 0; x + 1 < NX; ++x) {
            const int a = z * NX + x, b = a + 1, c = a + NX, d = c + 1;
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    m->recalculateNormals();
    return m;
}

struct Scene {
    Engine eng;
    std::unique_ptr<render::GlContext> context;
    std::unique_ptr<render::Renderer> renderer;
    std::string error;
    std::vector<std::shared_ptr<ComputeBuffer>> maps;

    Scene() {
        context = render::makeOffscreenContext(error);
        if (context) renderer = render::Renderer::create(render::Renderer::defaultFontFile(), error);
        if (!renderer) return;
        eng.app().screenWidth = 1280;
        eng.app().screenHeight = 720;
        GameObject* cam = eng.createObject("cam");
        cam->setTag(Camera::MAIN_CAMERA_TAG);
        cam->transform().localPosition = {480.f, 420.f, -120.f};
        cam->transform().lookAt({480.f, 5.f, 300.f});
        cam->addComponent<Camera>()->farClipPlane = 2000.f;
        eng.createObject("sun")->addComponent<Light>()->transform().setLocalEulerAngles({50.f, -30.f, 0.f});

        Material& terrain = eng.materials().get("materials/terrain");
        Material& water = eng.materials().get("materials/water");
        Material& fog = eng.materials().get("materials/fog_of_war");
        const auto map = [&](Material& m, const char* property, size_t words) {
            auto b = std::make_shared<ComputeBuffer>(words);
            std::vector<uint32_t> ones(words, 0xffffffffu);
            b->setData(ones);
            m.setBuffer(property, b);
            m.setFloat("_hexsize", 13.856406f);
            m.setInt("_mapsize", MAP);
            maps.push_back(b);
        };
        map(terrain, "_humidity", MAP * MAP * 5 / 32);
        map(terrain, "_halfvision", MAP * MAP / 32);
        map(water, "_halfvision", MAP * MAP / 32);
        map(fog, "_novision", MAP * MAP / 32);

        auto waterMesh = std::make_shared<Mesh>();
        waterMesh->vertices = {{0, 0, 0}, {CHUNK_W, 0, 0}, {0, 0, CHUNK_H}, {CHUNK_W, 0, CHUNK_H}};
        waterMesh->triangles = {2, 1, 0, 2, 3, 1};
        waterMesh->recalculateNormals();
        const char* unitMaterials[] = {"materials/units/antike_infantry/0",
                                       "materials/units/antike_infantry/1",
                                       "materials/units/antike_infantry/2"};
        for (int cz = 0; cz < CHUNKS_Z; ++cz)
            for (int cx = 0; cx < CHUNKS_X; ++cx) {
                GameObject* chunk = eng.createObject("Chunk");
                chunk->transform().localPosition = {CHUNK_W * cx, 0.f, std::floor(CHUNK_H * cz)};
                GameObject* t = eng.createObject("Terrain", chunk);
                t->addComponent<MeshFilter>()->mesh = terrainMesh();
                t->addComponent<MeshRenderer>()->sharedMaterial = &terrain;
                GameObject* w = eng.createObject("Water", chunk);
                w->transform().localPosition = {0.f, 4.25f, 0.f};
                w->addComponent<MeshFilter>()->mesh = waterMesh;
                w->addComponent<MeshRenderer>()->sharedMaterial = &water;
                for (int d = 0; d < DECORATIONS; ++d) {
                    GameObject* o = eng.createObject("Forest", chunk);
                    o->transform().localPosition = {12.f + 11.f * d, 5.f, 190.f};
                    o->addComponent<MeshRenderer>()->sharedMaterial =
                        &eng.materials().get("materials/decorations/forest");
                }
                for (int e = 0; e < ENTITIES; ++e) {
                    GameObject* o = eng.createObject("Unit", chunk);
                    auto* walker = o->addComponent<Walker>();
                    walker->home = {12.f + 22.f * (e % 10), 5.01f, 12.f + 34.f * (e / 10)};
                    walker->phase = 0.1f * e;
                    GameObject* model = eng.createObject("Mesh", o);
                    model->addComponent<MeshRenderer>()->sharedMaterial =
                        &eng.materials().get(unitMaterials[e % 3]);
                }
            }
        eng.runFrames(2);
        renderer->render(eng);  // first uploads
        glFinish();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// The engine's frame of the scene: every entity's component moves it.
void GameUpdate(benchmark::State& state) {
    Scene& s = scene();
    if (!s.renderer) return state.SkipWithError(s.error.c_str());
    for (auto _ : state) s.eng.step(1.f / 60.f);
}
BENCHMARK(GameUpdate)->Unit(benchmark::kMicrosecond);

// Drawing the frame the update left: the renderer's own work (submission), then with the software
// rasteriser's work waited for.
void Draw(benchmark::State& state, bool finish, int width, int height) {
    Scene& s = scene();
    if (!s.renderer) return state.SkipWithError(s.error.c_str());
    s.eng.app().screenWidth = width;
    s.eng.app().screenHeight = height;
    s.renderer->render(s.eng);  // the framebuffer at this size
    const render::Renderer::Stats before = s.renderer->stats();
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t a = allocations.load();
        s.renderer->render(s.eng);
        allocs += allocations.load() - a;
        if (finish) glFinish();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(allocs) / frames;
    state.counters["uploads/frame"] =
        static_cast<double>(s.renderer->stats().meshUploads - before.meshUploads +
                            s.renderer->stats().bufferUploads - before.bufferUploads) /
        frames;
    state.counters["draws"] = static_cast<double>(s.renderer->stats().drawCalls);
}
BENCHMARK_CAPTURE(Draw, Submit1280x720, false, 1280, 720)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Draw, Finished1280x720, true, 1280, 720)->Unit(benchmark::kMicrosecond);
// A small picture: what is left is the renderer's walk of the scene and its GL calls.
BENCHMARK_CAPTURE(Draw, Finished320x240, true, 320, 240)->Unit(benchmark::kMicrosecond);

}  // namespace
