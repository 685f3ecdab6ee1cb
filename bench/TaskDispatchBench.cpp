// The main-thread drain under load from pool threads, and the chunk worker's choice of the next job.
#include <benchmark/benchmark.h>

#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "core/net/CallbackQueues.h"
#include "core/net/MyTaskManager.h"

namespace {

// 4 producer threads post 10,000 callbacks in all while the main thread drains until every one ran.
void BM_DrainFourProducersTenThousandCallbacks(benchmark::State& state) {
    constexpr int producers = 4, perProducer = 2'500;
    for (auto _ : state) {
        CallbackQueues queues;
        int ran = 0;
        std::latch go(producers + 1);
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&] {
                go.arrive_and_wait();
                for (int i = 0; i < perProducer; ++i)
                    queues.addInstant([&ran] { ++ran; }, [] { return true; });
            });
        go.arrive_and_wait();
        int drains = 0;
        while (ran < producers * perProducer) {
            queues.drain([](const std::exception&) {});
            ++drains;
        }
        for (auto& t : threads) t.join();
        state.counters["drains"] = drains;
    }
    state.SetItemsProcessed(state.iterations() * producers * perProducer);
}
BENCHMARK(BM_DrainFourProducersTenThousandCallbacks)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One drain of 10,000 callbacks already queued (the main thread's share alone).
void BM_DrainTenThousandQueued(benchmark::State& state) {
    CallbackQueues queues;
    int ran = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10'000; ++i) queues.addInstant([&ran] { ++ran; }, [] { return true; });
        state.ResumeTiming();
        queues.drain([](const std::exception&) {});
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_DrainTenThousandQueued)->Unit(benchmark::kMicrosecond);

// The nearest of N pending chunk jobs on a 40 x 40 chunk map.
void BM_NearestChunkTask(benchmark::State& state) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> coord(0, 39);
    std::vector<MyTaskManager::ChunkTask> tasks;
    for (int64_t i = 0; i < state.range(0); ++i) tasks.push_back({Int2D{coord(rng), coord(rng)}, nullptr});
    const engine::Vector3 camera{4'800.f, 300.f, 4'100.f};
    for (auto _ : state) benchmark::DoNotOptimize(MyTaskManager::nearestChunkTask(tasks, camera));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NearestChunkTask)->Arg(50)->Arg(200)->Arg(1'000);

}  // namespace
