// Reading and writing the tile store's file form for 250,000 and 1,000,000 tiles, next to a plain
// copy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "world/model/TileStore.h"

namespace {

// A square block of known hexes in row order, with mixed tiles, as a store that has seen that much of
// the map holds it.
const TileStore& storeOf(int64_t n) {
    static std::map<int64_t, TileStore> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    TileStore store;
    store.cumulatedTillRound = 40;
    store.tiles.reserve(static_cast<size_t>(n));
    std::mt19937 rng(12345);
    const auto side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int64_t k = 0; k < n; ++k) {
        HexTile t;
        t.p = {static_cast<int32_t>(k % side), static_cast<int32_t>(k / side)};
        t.t = static_cast<HexTerrain>(rng() % 3);
        t.h = static_cast<HexHumidity>(rng() % 5);
        t.f = rng() % 2;
        t.fR = static_cast<int32_t>(rng() % 60) - 1;
        t.fT = static_cast<int32_t>(rng() % 20) - 1;
        if (rng() % 8 == 0) t.gR = static_cast<GlobalResource>(rng() % GLOBAL_RESOURCE_COUNT);
        if (rng() % 8 == 0) t.lR = static_cast<LocalResource>(rng() % LOCAL_RESOURCE_COUNT);
        store.tiles.insert(t.p, t);
    }
    return made.emplace(n, std::move(store)).first->second;
}

const std::string& bytesOf(int64_t n) {
    static std::map<int64_t, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    std::ostringstream out;
    {
        BinaryWriter writer(out);
        storeOf(n).writeToBinary(writer);
        writer.flush();
    }
    return made.emplace(n, out.str()).first->second;
}

// The store's file, as the world folder keeps it.
const std::string& fileOf(int64_t n) {
    static std::map<int64_t, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    const auto path = std::filesystem::temp_directory_path() /
                      ("tile_store_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".bin");
    std::ofstream(path, std::ios::binary) << bytesOf(n);
    static struct Cleanup {
        std::vector<std::filesystem::path> paths;
        ~Cleanup() {
            for (const auto& p : paths) std::filesystem::remove(p);
        }
    } cleanup;
    cleanup.paths.push_back(path);
    return made.emplace(n, path.string()).first->second;
}

void setCounters(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CopyBytes(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0));
    std::string target(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, bytes);
}

// The same copy into memory taken fresh each time, as a read must put the tiles somewhere new.
void BM_CopyBytesFresh(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<char[]> target(new char[bytes.size()]);
        std::memcpy(target.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    setCounters(state, bytes);
}

// Opens `path` through a buffer of the size the disk reads use; the buffer must outlive the stream.
std::unique_ptr<char[]> openBuffered(std::ifstream& in, const std::string& path) {
    auto buffer = std::make_unique<char[]>(BinaryReader::BUFFER_SIZE);
    in.rdbuf()->pubsetbuf(buffer.get(), BinaryReader::BUFFER_SIZE);
    in.open(path, std::ios::binary);
    return buffer;
}

// The file's bytes read whole into memory through a buffer of the size the disk reads use.
void BM_CopyFile(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0));
    const std::string& path = fileOf(state.range(0));
    for (auto _ : state) {
        std::ifstream in;
        auto buffer = openBuffered(in, path);
        std::unique_ptr<char[]> target(new char[bytes.size()]);
        in.read(target.get(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(target.get());
    }
    setCounters(state, bytes);
}

// The store read from its file the way the disk reads do it (a stream through the reader's buffer).
void BM_ReadStoreFile(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0));
    const std::string& path = fileOf(state.range(0));
    for (auto _ : state) {
        std::ifstream in;
        auto buffer = openBuffered(in, path);
        BinaryReader reader(in);
        TileStore store;
        store.readFromBinary(reader);
        benchmark::DoNotOptimize(store.tiles.size());
    }
    setCounters(state, bytes);
}

void BM_ReadStore(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0));
    for (auto _ : state) {
        BinaryReader reader(bytes);
        TileStore store;
        store.readFromBinary(reader);
        benchmark::DoNotOptimize(store.tiles.size());
    }
    setCounters(state, bytes);
}

void BM_CopyBytesThroughWriter(benchmark::State& state) {
    const std::string& bytes = bytesOf(state.range(0));
    for (auto _ : state) {
        std::ostringstream out;
        BinaryWriter writer(out);
        writer.writeBytes(bytes.data(), bytes.size());
        writer.flush();
        benchmark::DoNotOptimize(out.tellp());
    }
    setCounters(state, bytes);
}

void BM_WriteStore(benchmark::State& state) {
    const TileStore& store = storeOf(state.range(0));
    const std::string& bytes = bytesOf(state.range(0));
    for (auto _ : state) {
        std::ostringstream out;
        BinaryWriter writer(out);
        store.writeToBinary(writer);
        writer.flush();
        benchmark::DoNotOptimize(out.tellp());
    }
    setCounters(state, bytes);
}

}  // namespace

BENCHMARK(BM_CopyBytes)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytesFresh)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFile)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoreFile)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStore)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytesThroughWriter)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStore)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
