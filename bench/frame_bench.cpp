// Costs of the in-game map's frames. So far: decoding one chunk's activity, 7 rounds of 63 ticks with
// 50 units that move every tick, from the chunk's file (replay form, as after a restart) and from a
// "getChunkActivity" answer (wire form, converted).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"
#include "core/net/WebanswerSmall.h"
#include "map/replay/ActivityRound.h"
#include "map/replay/ChunkActivityLoader.h"
#include "support/InlineActivityOutside.h"

namespace {

using json = nlohmann::json;

constexpr int32_t ROUNDS = 7, TICKS = 63, UNITS = 50;
constexpr Int2D CHUNK{2, 3};

std::string hex(int32_t x, int32_t y) {
    return std::to_string(x) + "-" + std::to_string(y);
}

// The units walk to and fro along their rows, each move with both halves in the chunk.
json wedge(int32_t round) {
    json entities = json::array(), actions = json::array(), claims = json::array();
    auto xAt = [](int32_t u, int32_t t) { return 20 + (u % 5) * 2 + t % 2; };
    for (int32_t t = 0; t < TICKS; ++t) {
        json es = json::array(), as = json::array(), cs = json::array();
        for (int32_t u = 0; u < UNITS; ++u) {
            const int32_t y = 30 + u / 5, x = xAt(u, t);
            const int64_t id = 70'000 + u;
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
            cs.push_back({{"Item1", hex(20 + k % 10, 30 + k / 10)}, {"Item2", 7 + round % 2}});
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

}  // namespace
