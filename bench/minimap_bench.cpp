// Reading a "getMinimapEntities" answer of 160,000 records (every hex of a 400-hex map) and writing
// it into the ownership and entity bit maps, next to the JSON library's bare parse of the same text in
// the same run, the anchor: reading should stay within twice the bare parse. The records are a city,
// a pirate base or nothing on an owned or unowned hex, so that the writing needs no unit rules.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "interaction/MinimapMenu.h"
#include "map/replay/GPUBufferManager.h"
#include "world/loading/GameStateLoader.h"

namespace {

constexpr int32_t SIDE = 400;

const std::string& answerText() {
    static const std::string text = [] {
        std::mt19937 random(20'260'101);
        nlohmann::json records = nlohmann::json::array();
        for (int32_t y = 0; y < SIDE; ++y)
            for (int32_t x = 0; x < SIDE; ++x) {
                const uint32_t r = random();
                const int64_t owner = r % 4 == 0 ? -1 : static_cast<int64_t>(r % 50);
                const int32_t entity = r % 7 == 0 ? 17 : r % 11 == 0 ? 18 : -1;
                records.push_back({{"p", std::to_string(x) + "-" + std::to_string(y)},
                                   {"c", owner},
                                   {"e", entity},
                                   {"o", entity == -1 ? -1 : owner}});
            }
        return records.dump();
    }();
    return text;
}

void BM_BareParse(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Read(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        auto read = MinimapMenu::readMinimapEntities(text, SIDE, nullptr);
        if (!read || read->entities.size() != static_cast<size_t>(SIDE) * SIDE)
            state.SkipWithError("bad read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The in-game buffers of a loaded 400-hex world without players but me.
struct Buffers {
    engine::Engine eng;
    GPUBufferManager* gpu = nullptr;
    Buffers() {
        auto world = std::make_shared<GameStateLoader::State>();
        world->tiles_p_a = SIDE;
        world->chunks_p_a = SIDE / 10;
        GameStateLoader::currState = world;
        gpu = eng.createObject("GPUBufferManager")->addComponent<GPUBufferManager>();
        eng.step(0);
    }
    ~Buffers() { GameStateLoader::currState.reset(); }
};

void BM_Write(benchmark::State& state) {
    Buffers buffers;
    const auto read = MinimapMenu::readMinimapEntities(answerText(), SIDE, nullptr);
    for (auto _ : state) MinimapMenu::writeMarkers(read->entities, *buffers.gpu);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * read->entities.size()));
}

void BM_ReadAndWrite(benchmark::State& state) {
    Buffers buffers;
    const std::string& text = answerText();
    for (auto _ : state) {
        auto read = MinimapMenu::readMinimapEntities(text, SIDE, nullptr);
        MinimapMenu::writeMarkers(read->entities, *buffers.gpu);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
