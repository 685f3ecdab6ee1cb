// Hex geometry hot paths: conversions run for every tile, entity and pick on the map.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/geometry/Utils.h"

namespace {

// The loops wrap their index with `& (kInputs - 1)`, which matches a modulo only for a power of
// two: 4096 & 4095 is 0, so the 4097th call reads the first input again.
constexpr size_t kInputs = 4096;  // a power of two, cycled through
// A fixed count replaces the library's own choice of iterations; each input is used about 244
// times.
constexpr int64_t kCalls = 1'000'000;

// Built on the first call and then shared. Callers fetch it before their timed loop, so filling it
// is not measured, and the fixed seed repeats the same hexes on every run.
const std::vector<Int2D>& hexes() {
    static const std::vector<Int2D> h = [] {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int32_t> d(0, 399);
        std::vector<Int2D> v(kInputs);
        for (auto& x : v) x = {d(rng), d(rng)};
        return v;
    }();
    return h;
}

const std::vector<engine::Vector3>& points() {
    static const std::vector<engine::Vector3> p = [] {
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> x(0.0f, 9600.0f), z(0.0f, 8300.0f);
        std::vector<engine::Vector3> v(kInputs);
        for (auto& e : v) e = {x(rng), 0.0f, z(rng)};
        return v;
    }();
    return p;
}

void BM_coordToVec(benchmark::State& state) {
    const auto& in = hexes();
    size_t i = 0;
    // DoNotOptimize keeps the compiler from dropping a call whose result is unused.
    for (auto _ : state) benchmark::DoNotOptimize(Utils::coordToVec(in[i++ & (kInputs - 1)], 0.5f));
}
BENCHMARK(BM_coordToVec)->Iterations(kCalls);

void BM_vecToCoord(benchmark::State& state) {
    const auto& in = points();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Utils::vecToCoord(in[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_vecToCoord)->Iterations(kCalls);

void BM_vecToAxial(benchmark::State& state) {
    const auto& in = points();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Utils::vecToAxial(in[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_vecToAxial)->Iterations(kCalls);

void BM_oddrDistance(benchmark::State& state) {
    const auto& in = hexes();
    size_t i = 0;
    for (auto _ : state) {
        // The mask comes after the addition, so at i = 4095 the last hex is paired with entry 0.
        benchmark::DoNotOptimize(Utils::oddr_distance(in[i & (kInputs - 1)], in[(i + 1) & (kInputs - 1)]));
        ++i;
    }
}
BENCHMARK(BM_oddrDistance)->Iterations(kCalls);

// One whole ring of radius 10 (60 hexes) per iteration.
void BM_ringWalkRadius10(benchmark::State& state) {
    const auto& in = hexes();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Utils::ring_oddr(in[i++ & (kInputs - 1)], 10));
    // Makes the reported rate count hexes, not rings.
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_ringWalkRadius10)->Iterations(kCalls);

}  // namespace
