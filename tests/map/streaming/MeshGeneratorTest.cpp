/*
 * Checks the meshes of a chunk from the hex tiles down to single triangles. The upper tests run
 * the whole path, in which a chunk's tiles and the two noise curves become a terrain and a water
 * mesh. The lower ones pass hand-made height grids straight to GenerateTerrainMesh to see which
 * samples survive as vertices. expectDelaunayGrid then proves a triangulation from its properties,
 * not from a stored list, using orient and inCircle in exact integer arithmetic.
 */
#include "map/streaming/MeshGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/app/PrefabStorage.h"
#include "engine/Engine.h"
#include "engine/Mesh.h"
#include "map/streaming/MapManager.h"

namespace {

// The curves the game ships with.
struct Curves {
    // The engine must be declared before assets, whose initialiser creates an object in it.
    engine::Engine eng;
    PrefabStorage* assets = PrefabStorage::build(*eng.createObject("assets"));
};

TileStore::TileMap filled(Int2D from, Int2D to, HexTerrain terrain, bool blended = false) {
    TileStore::TileMap tiles;
    for (int32_t y = from.y; y <= to.y; ++y) {
        for (int32_t x = from.x; x <= to.x; ++x) {
            HexTile t;
            t.p = {x, y};
            t.t = terrain;
            t.a = blended;
            tiles.insert({x, y}, t);
        }
    }
    return tiles;
}

MeshGenerator::Meshes generate(const Curves& c, Int2D chunk, const TileStore::TileMap& tiles) {
    // The cast loses nothing, because chunk rows start at whole units.
    const auto z = static_cast<int32_t>(MapManager::chunkPosition(chunk).z);
    return MeshGenerator::generateMeshes(chunk, z, MeshGenerator::ChunkTiles(chunk, tiles),
                                         c.assets->islandNoiseCurve, c.assets->hexSmoothingNoiseCurve);
}

TEST(MeshGenerator, ChunkRowsStartAtWholeUnitsAndSpan208Or209Samples) {
    const int32_t starts[] = {0, 207, 415, 623};
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(MapManager::chunkPosition({3, y}).z, static_cast<float>(starts[y])) << y;
    EXPECT_EQ(MapManager::chunkPosition({3, 1}).x, 720.0f);
    EXPECT_EQ(static_cast<int32_t>(MapManager::chunkPosition({0, 6}).z), 1247);
    EXPECT_EQ(static_cast<int32_t>(MapManager::chunkPosition({0, 7}).z), 1454);
    // Neighbouring rows share their border samples, so the height is the distance to the next
    // start plus one: row 0 runs from 0 to 207 and has 208 samples, row 1 from 207 to 415 and has
    // 209.
    for (int32_t y = 0; y <= 9; ++y)
        EXPECT_EQ(MeshGenerator::meshHeightOf(y), y == 0 || y == 6 ? 208 : 209) << y;

    // The width is given in units but the height in samples, hence a far corner at 240 and 208.
    const auto water = MeshGenerator::GenerateWaterMesh(240, 209);
    ASSERT_TRUE(water);
    EXPECT_EQ(water->vertices.back(), (engine::Vector3{240.0f, 0.0f, 208.0f}));
    EXPECT_EQ(water->triangles, (std::vector<int32_t>{2, 1, 0, 2, 3, 1}));
    EXPECT_EQ(water->uvs->size(), 4u);
}

TEST(MeshGenerator, UniformChunksAreTwoFlatTrianglesAndUnknownOnesNothing) {
    const Curves c;
    struct Case {
        const char* name;
        HexTerrain terrain;
        float landValue;
    };
    for (const Case k : {Case{"land", HexTerrain::LAND, 1.0f}, Case{"mountain", HexTerrain::MOUNTAIN, 1.0f},
                         Case{"water", HexTerrain::WATER, 0.0f}}) {
        SCOPED_TRACE(k.name);
        // The tiles reach well past hexes 10 to 19 of chunk (1, 1), because samples near its edge
        // also draw on the neighbours' hexes.
        const auto meshes = generate(c, {1, 1}, filled({0, 0}, {30, 30}, k.terrain));
        ASSERT_TRUE(meshes.terrain && meshes.water);
        EXPECT_EQ(meshes.terrain->vertices.size(), 4u);
        EXPECT_EQ(meshes.terrain->triangles.size(), 6u);
        for (const auto& v : meshes.terrain->vertices)
            EXPECT_FLOAT_EQ(v.y, c.assets->islandNoiseCurve.evaluate(k.landValue) * 5.0f);
        EXPECT_FALSE(meshes.terrain->uvs);
    }
    // The shipped curves put water under the sea sheet and land at the height of the hex centres.
    EXPECT_LT(c.assets->islandNoiseCurve.evaluate(0.0f) * 5.0f, 4.25f);
    EXPECT_NEAR(c.assets->islandNoiseCurve.evaluate(1.0f) * 5.0f, 5.01f, 1e-4f);

    // These hexes start at chunk (5, 5), so chunk (1, 1) finds no tile at all and gets neither
    // mesh.
    const auto none = generate(c, {1, 1}, filled({50, 50}, {60, 60}, HexTerrain::LAND));
    EXPECT_FALSE(none.terrain);
    EXPECT_FALSE(none.water);
}

TEST(MeshGenerator, KeepsCornersBorderStepsAndInteriorBends) {
    struct Case {
        const char* name;
        int32_t j, i;
        float delta;
        std::set<std::pair<int32_t, int32_t>> kept;  // besides the corners, as (j, i)
    };
    // The border is stricter than the interior: a step of 0.01 at (2, 0) keeps that sample and
    // both its neighbours along the edge, while inside even 0.04 is dropped and 0.18 keeps only
    // the bend itself.
    const Case cases[] = {
        {"flat", 2, 2, 0.0f, {}},
        {"small border step", 2, 0, 0.01f, {{1, 0}, {2, 0}, {3, 0}}},
        {"small interior bend", 2, 2, 0.04f, {}},
        {"interior bend", 2, 2, 0.18f, {{2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> heights(25, 1.0f);
        // j runs along x and i along z, so (2, 2) is sample 12.
        heights[static_cast<size_t>(c.j + 5 * c.i)] += c.delta;
        const auto mesh = MeshGenerator::GenerateTerrainMesh(heights, 5, 5);
        ASSERT_TRUE(mesh);
        std::set<std::pair<int32_t, int32_t>> want = c.kept;
        for (auto corner : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}}) want.insert(corner);
        std::set<std::pair<int32_t, int32_t>> got;
        for (const auto& v : mesh->vertices)
            got.insert({static_cast<int32_t>(v.x), static_cast<int32_t>(v.z)});
        EXPECT_EQ(got, want);
    }
    EXPECT_FALSE(MeshGenerator::GenerateTerrainMesh({1.0f}, 1, 1));
}

// Twice the signed area of (a, b, c) in the (x, z) plane: positive counter-clockwise.
int64_t orient(const engine::Vector3& a, const engine::Vector3& b, const engine::Vector3& c) {
    const auto ax = static_cast<int64_t>(a.x), az = static_cast<int64_t>(a.z);
    return (static_cast<int64_t>(b.x) - ax) * (static_cast<int64_t>(c.z) - az) -
           (static_cast<int64_t>(b.z) - az) * (static_cast<int64_t>(c.x) - ax);
}

// Positive when d lies strictly inside the circle through the counter-clockwise a, b, c.
int64_t inCircle(const engine::Vector3& a, const engine::Vector3& b, const engine::Vector3& c,
                 const engine::Vector3& d) {
    // Moving d to the origin leaves a 3 x 3 determinant. For (0, 0), (1, 0), (0, 1) and d = (1, 1)
    // it is 1 + 1 - 2 = 0, which means on the circle. On a full chunk the products can pass the
    // int32_t range.
    const auto row = [&](const engine::Vector3& p) {
        const auto x = static_cast<int64_t>(p.x) - static_cast<int64_t>(d.x);
        const auto y = static_cast<int64_t>(p.z) - static_cast<int64_t>(d.z);
        return std::array<int64_t, 3>{x, y, x * x + y * y};
    };
    const auto r0 = row(a), r1 = row(b), r2 = row(c);
    return r0[0] * (r1[1] * r2[2] - r2[1] * r1[2]) - r0[1] * (r1[0] * r2[2] - r2[0] * r1[2]) +
           r0[2] * (r1[0] * r2[1] - r2[0] * r1[1]);
}

// Expects whole-number vertices that include the four corners of a w x h sample grid. A failed
// ASSERT leaves only this function; the calling test goes on.
void expectDelaunayGrid(const MeshData& mesh, int32_t w, int32_t h) {
    const auto& v = mesh.vertices;
    const size_t n = v.size();
    size_t border = 0;
    for (size_t k = 0; k < n; ++k) {
        if (v[k].x == 0 || v[k].z == 0 || v[k].x == static_cast<float>(w - 1) ||
            v[k].z == static_cast<float>(h - 1))
            ++border;
        // Vertices in the order of the scan, row by row.
        if (k > 0) {
            EXPECT_TRUE(v[k - 1].z < v[k].z || (v[k - 1].z == v[k].z && v[k - 1].x < v[k].x)) << k;
        }
    }
    ASSERT_EQ(mesh.triangles.size() % 3, 0u);
    const size_t triangles = mesh.triangles.size() / 3;
    // Euler's formula for a triangulated region whose border vertices are all used: the 11 x 7
    // checkerboard has 77 vertices, 32 of them on the border, so 154 - 32 - 2 = 120 triangles.
    EXPECT_EQ(triangles, 2 * n - border - 2);
    int64_t doubleArea = 0;
    for (size_t t = 0; t < triangles; ++t) {
        const auto& a = v[static_cast<size_t>(mesh.triangles[3 * t])];
        const auto& b = v[static_cast<size_t>(mesh.triangles[3 * t + 1])];
        const auto& c = v[static_cast<size_t>(mesh.triangles[3 * t + 2])];
        const int64_t o = orient(a, b, c);
        ASSERT_LT(o, 0) << "triangle " << t << " is not clockwise seen from above";
        doubleArea -= o;
        // The corners go in reversed because inCircle needs them counter-clockwise and the mesh
        // winds clockwise. Zero has to pass: a triangle's own corners give it, and so does the
        // fourth corner of a grid square.
        for (size_t k = 0; k < n; ++k)
            ASSERT_LE(inCircle(c, b, a, v[k]), 0) << "vertex " << k << " inside the circle of triangle " << t;
    }
    // Since no triangle is flipped or flat, a gap or an overlap alone would change this sum.
    EXPECT_EQ(doubleArea, 2 * int64_t{w - 1} * (h - 1));
    const auto engineMesh = mesh.CreateMesh();
    for (const auto& normal : engineMesh->normals) EXPECT_GT(normal.y, 0.0f);
}

TEST(MeshGenerator, TriangulatesKeptPointsByDelaunay) {
    // A checkerboard keeps every point of the grid, all of them cocircular in fours.
    std::vector<float> board(11 * 7);
    for (int32_t i = 0; i < 7; ++i)
        for (int32_t j = 0; j < 11; ++j) board[static_cast<size_t>(j + 11 * i)] = (i + j) % 2 ? 1.0f : 0.0f;
    const auto grid = MeshGenerator::GenerateTerrainMesh(board, 11, 7);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->vertices.size(), 77u);
    {
        SCOPED_TRACE("checkerboard");
        expectDelaunayGrid(*grid, 11, 7);
    }

    // A blended coast: land hexes in a ring around a bay.
    const Curves c;
    auto tiles = filled({0, 0}, {29, 29}, HexTerrain::WATER, true);
    // Land spans hexes 8 to 21, beyond the chunk's 10 to 19 on each side, so the coast lies inside
    // the chunk, around the bay at (15, 15).
    for (int32_t y = 8; y < 22; ++y)
        for (int32_t x = 8; x < 22; ++x)
            if ((x - 15) * (x - 15) + (y - 15) * (y - 15) > 9) {
                HexTile land = *tiles.tryGet({x, y});
                land.t = (x + y) % 5 ? HexTerrain::LAND : HexTerrain::MOUNTAIN;
                tiles.insert_or_assign({x, y}, land);
            }
    const auto coast = generate(c, {1, 1}, tiles);
    ASSERT_TRUE(coast.terrain);
    // A nearly flat mesh of a few vertices would pass the checks below without testing much.
    EXPECT_GT(coast.terrain->vertices.size(), 100u);
    SCOPED_TRACE("coast");
    expectDelaunayGrid(*coast.terrain, 241, MeshGenerator::meshHeightOf(1));
}

}  // namespace
