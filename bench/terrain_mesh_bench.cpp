// Terrain meshes of the generated world (the local world server's default recipe, every hex known):
// GenerateTerrainMesh on the three chunks that keep the most points and on a chunk of nothing but
// blended coast, beside a bare CGAL Delaunay_triangulation_2 insertion of the same kept points (the
// floor of the triangulation step); then generateMeshes per such chunk and for the 30 chunks of the
// first generation window around the capital. "kept" counts the kept points of each chunk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "core/app/PrefabStorage.h"
#include "engine/Engine.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/MeshGenerator.h"
#include "testserver/WorldGenerator.h"
#include "world/model/TileStore.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// One chunk's inputs, prepared ahead of the timed loops: the height map for the mesh benchmarks
// and the x and z of the finished mesh's vertices for the bare triangulation. Either vector can be
// empty, when no height map or no mesh came out.
struct Chunk {
    Int2D coord;
    std::vector<float> heights;
    std::vector<Kernel::Point_2> kept;
};

// Shared by all benchmarks here. The member order matters: the assets are built on an object of
// the engine, so the engine must be declared first.
struct World {
    engine::Engine eng;
    PrefabStorage* assets = PrefabStorage::build(*eng.createObject("assets"));
    TileStore::TileMap tiles, coast;
    std::vector<Chunk> densest;  // three, the most kept points first
    Chunk coastChunk;
    Int2D capitalChunk;

    // Fills both tile maps before measuring any chunk, because a chunk's heights are computed from
    // the map's tiles.
    World() {
        const testserver::WorldGenerator generator{testserver::WorldRecipe{}};
        const int32_t side = generator.recipe().mapSize;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const TileStore::TileMap::Entry entry{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                      generator.baseCode(x, y)};
                tiles.insert({x, y}, entry.tile());
                // The coast chunk: every hex blended, land and water in stripes.
                HexTile blended = entry.tile();
                blended.a = true;
                // In row 0 the remainders for x = 0 to 4 are 0, 2, 4, 1, 3, so x = 0 and 3 are
                // land. Row 1 adds 3 and gives 3, 0, 2, 4, 1, which moves the land to x = 1 and 4,
                // so the stripes run diagonally.
                blended.t = (x * 7 + y * 3) % 5 < 2 ? HexTerrain::LAND : HexTerrain::WATER;
                coast.insert({x, y}, blended);
            }
        }
        const auto& capital = generator.myCityPositions().front();
        capitalChunk = MapManager::oddrToChunkCoord({capital.first, capital.second});
        std::vector<Chunk> all;
        // The division drops a partial chunk at the far edge: a side of 105 would give 10 chunks
        // each way.
        for (int32_t cy = 0; cy < side / 10; ++cy)
            for (int32_t cx = 0; cx < side / 10; ++cx) all.push_back(measure({cx, cy}, tiles));
        std::sort(all.begin(), all.end(),
                  [](const Chunk& a, const Chunk& b) { return a.kept.size() > b.kept.size(); });
        // Needs at least three measured chunks, which means a map side of 20 or more.
        densest.assign(all.begin(), all.begin() + 3);
        coastChunk = measure({3, 3}, coast);
    }

    // Runs the real height map and mesh steps once and collects the vertices that the mesh still
    // has. Only x and z are taken, since the triangulation works in the ground plane.
    Chunk measure(Int2D c, const TileStore::TileMap& from) const {
        Chunk out;
        out.coord = c;
        const auto z = static_cast<int32_t>(MapManager::chunkPosition(c).z);
        out.heights = MeshGenerator::heightMap(c, z, MeshGenerator::ChunkTiles(c, from),
                                               assets->islandNoiseCurve, assets->hexSmoothingNoiseCurve)
                          .value_or(std::vector<float>{});
        if (const auto mesh =
                MeshGenerator::GenerateTerrainMesh(out.heights, 241, MeshGenerator::meshHeightOf(c.y)))
            for (const auto& v : mesh->vertices) out.kept.emplace_back(v.x, v.z);
        return out;
    }

    // 0..2 the densest chunks, 3 the coast chunk.
    const Chunk& chunk(int64_t which) const {
        return which < 3 ? densest[static_cast<size_t>(which)] : coastChunk;
    }
    // Splits at the same index as chunk(), so a chunk is always meshed from the map it was
    // measured on.
    const TileStore::TileMap& tilesOf(int64_t which) const { return which < 3 ? tiles : coast; }
};

// Built on the first call and reused afterwards. Each benchmark calls it before its loop, so the
// costly setup stays out of the measured time.
World& world() {
    static World w;
    return w;
}

void label(benchmark::State& state, const Chunk& c) {
    state.SetLabel("chunk " + c.coord.toText());
    state.counters["kept"] = static_cast<double>(c.kept.size());
}

void BM_GenerateTerrainMesh(benchmark::State& state) {
    const Chunk& c = world().chunk(state.range(0));
    for (auto _ : state) {
        auto mesh =
            MeshGenerator::GenerateTerrainMesh(c.heights, 241, MeshGenerator::meshHeightOf(c.coord.y));
        benchmark::DoNotOptimize(mesh);
    }
    label(state, c);
}
BENCHMARK(BM_GenerateTerrainMesh)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_CgalBareDelaunay(benchmark::State& state) {
    const Chunk& c = world().chunk(state.range(0));
    for (auto _ : state) {
        // A new triangulation for every iteration, since inserting the same points again would
        // only find them already present. Its construction and destruction are therefore part of
        // the time.
        CGAL::Delaunay_triangulation_2<Kernel> triangulation;
        triangulation.insert(c.kept.begin(), c.kept.end());
        benchmark::DoNotOptimize(triangulation.number_of_faces());
    }
    label(state, c);
}
BENCHMARK(BM_CgalBareDelaunay)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Unlike BM_GenerateTerrainMesh, which starts from stored heights, this passes only the tiles, and
// gathering them into ChunkTiles is timed too.
void BM_GenerateMeshes(benchmark::State& state) {
    const Chunk& c = world().chunk(state.range(0));
    const TileStore::TileMap& tiles = world().tilesOf(state.range(0));
    const auto z = static_cast<int32_t>(MapManager::chunkPosition(c.coord).z);
    const PrefabStorage& assets = *world().assets;
    for (auto _ : state) {
        auto meshes = MeshGenerator::generateMeshes(c.coord, z, MeshGenerator::ChunkTiles(c.coord, tiles),
                                                    assets.islandNoiseCurve, assets.hexSmoothingNoiseCurve);
        benchmark::DoNotOptimize(meshes);
    }
    label(state, c);
}
BENCHMARK(BM_GenerateMeshes)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The 30 chunks a first frame over the capital creates, those inside the map.
void BM_GenerateMeshesFirstWindow(benchmark::State& state) {
    const World& w = world();
    // World uses the same default recipe, so this limit matches the map that its tiles cover.
    const int32_t chunks = testserver::WorldRecipe{}.mapSize / 10;
    std::vector<Int2D> window;
    for (const Int2D offset : MapManager::toGenerateOffsets) {
        const Int2D c = w.capitalChunk + offset;
        // With the capital in chunk column 0, an offset of -1 in x gives -1 and is left out.
        if (c.x >= 0 && c.y >= 0 && c.x < chunks && c.y < chunks) window.push_back(c);
    }
    for (auto _ : state) {
        for (const Int2D c : window) {
            const auto z = static_cast<int32_t>(MapManager::chunkPosition(c).z);
            auto meshes =
                MeshGenerator::generateMeshes(c, z, MeshGenerator::ChunkTiles(c, w.tiles),
                                              w.assets->islandNoiseCurve, w.assets->hexSmoothingNoiseCurve);
            benchmark::DoNotOptimize(meshes);
        }
    }
    // The reported time covers the whole window, so divide it by this count for the time per
    // chunk.
    state.counters["chunks"] = static_cast<double>(window.size());
}
BENCHMARK(BM_GenerateMeshesFirstWindow)->Unit(benchmark::kMillisecond);

}  // namespace
