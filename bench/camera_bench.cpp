// The camera's near-the-view test runs for every animated object, effect and sound each frame; it
// should cost little more than one distance test.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "map/views/CameraController.h"

namespace {

constexpr size_t kPoints = 10'000;

const std::vector<engine::Vector3>& points() {
    // Built once on first use with a fixed seed, so both benchmarks test the same points. Each
    // fetches them before its timed loop.
    static const std::vector<engine::Vector3> p = [] {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> x(0.0f, 1200.0f), z(0.0f, 1200.0f);
        std::vector<engine::Vector3> v(kPoints);
        for (auto& e : v) e = {x(rng), 5.01f, z(rng)};
        return v;
    }();
    return p;
}

// Anchor: the bare test of the same points against one fixed point.
void BM_distanceToFixedPoint(benchmark::State& state) {
    const auto& in = points();
    // At the points' own height, so only x and z decide. The circle of radius 240 lies wholly
    // inside the 1200 x 1200 area and takes in about one eighth of the points.
    const engine::Vector3 centre{600.0f, 5.01f, 740.0f};
    for (auto _ : state) {
        int32_t inside = 0;
        for (const engine::Vector3& p : in) inside += engine::Vector3::distance(centre, p) < 240.0f;
        // Uses the count, so the compiler cannot drop the loop that made it.
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}
BENCHMARK(BM_distanceToFixedPoint);

void BM_isInCameraFrustum(benchmark::State& state) {
    engine::Engine eng;
    engine::GameObject* rig = eng.createObject("CameraRig");
    engine::GameObject* cam = eng.createObject("cam", rig);
    auto* camera = rig->addComponent<CameraController>();
    // The controller sits on the rig but looks through the child, so the tilt is set on the child
    // and the position on the rig.
    camera->cam = &cam->transform();
    cam->transform().setLocalEulerAngles({50.0f, 0.0f, 0.0f});
    rig->transform().localPosition = {600.0f, 150.0f, 400.0f};
    const bool effect = state.range(0) != 0;
    const auto& in = points();
    for (auto _ : state) {
        int32_t inside = 0;
        for (const engine::Vector3& p : in) inside += camera->isInCameraFrustum(p, effect);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}
// Two runs: argument 0 passes effect as false, 1 as true.
BENCHMARK(BM_isInCameraFrustum)->Arg(0)->Arg(1);

}  // namespace
