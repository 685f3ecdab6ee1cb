/*
 * Samples a chunk's hexes into a height grid, thins the grid to the points that carry shape and
 * joins those into a triangle mesh, with a two-triangle sheet for the water. The caller first
 * copies the tiles into a ChunkTiles; from then on generateMeshes works on that copy and no longer
 * reads the store. heightMap turns the tiles into heights and GenerateTerrainMesh reduces them,
 * both with the row count from meshHeightOf, so the two must agree on it. A chunk without a sample
 * on a stored hex ends early and gets neither mesh.
 */
#include "map/streaming/MeshGenerator.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "map/streaming/DelaunayTriangulation.h"

namespace {

// Only a reservation: a rougher chunk may keep more points and the vectors then grow.
constexpr size_t KEPT_CAPACITY = 1500;

// 10 x 10 hexes per chunk.
constexpr int32_t HEXES = Config::tiles_per_chunk_p_a;

}  // namespace

// With 10 hexes and a margin of 3 the copied square is 16 hexes wide: chunk (2, 0) starts at
// origin (17, -3) and reaches (32, 12).
MeshGenerator::ChunkTiles::ChunkTiles(Int2D chunk_, const TileStore::TileMap& tiles)
    : chunk(chunk_), origin(chunk_ * HEXES - Int2D{MARGIN, MARGIN}), side(HEXES + 2 * MARGIN) {
    const auto count = static_cast<size_t>(side) * static_cast<size_t>(side);
    cells.resize(count);
    // Cells without a stored tile hold a default HexTile, so present alone tells a stored tile
    // from a gap.
    present.assign(count, 0);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            if (auto tile = tiles.tryGet(origin + Int2D{x, y})) {
                const size_t at = static_cast<size_t>(x) + static_cast<size_t>(side) * static_cast<size_t>(y);
                cells[at] = *tile;
                present[at] = 1;
            }
        }
    }
}

const HexTile* MeshGenerator::ChunkTiles::find(Int2D hex) const {
    // The subtraction is done in 64 bits, so a hex far from origin cannot overflow and slip
    // through the range test.
    const int64_t x = int64_t{hex.x} - origin.x, y = int64_t{hex.y} - origin.y;
    if (x < 0 || y < 0 || x >= side || y >= side) return nullptr;
    const size_t at = static_cast<size_t>(x) + static_cast<size_t>(side) * static_cast<size_t>(y);
    return present[at] ? &cells[at] : nullptr;
}

// Margin hexes do not count. This can be false although heightMap found a stored hex under a
// sample at the chunk's edge.
bool MeshGenerator::ChunkTiles::containsAnyOwnTile() const {
    for (int32_t j = 0; j < HEXES; ++j)
        for (int32_t i = 0; i < HEXES; ++i)
            if (find(chunk * HEXES + Int2D{i, j})) return true;
    return false;
}

int32_t MeshGenerator::meshHeightOf(int32_t chunkY) {
    const auto rows = static_cast<int32_t>(Config::chunksize_y);
    // Both starts are cut to integers, so a fractional chunk size makes some rows longer. With a
    // size of 207.5, chunk row 0 spans 0 to 207 and needs 208 samples, while row 1 spans 207 to
    // 415 and needs 209.
    const auto start = static_cast<int32_t>(Config::chunksize_y * static_cast<float>(chunkY));
    const auto next = static_cast<int32_t>(Config::chunksize_y * static_cast<float>(chunkY + 1));
    return rows + 1 + (next - start > rows ? 1 : 0);
}

std::optional<std::vector<float>> MeshGenerator::heightMap(
    Int2D chunk, int32_t trueChunkPosZ, const ChunkTiles& tiles,
    const engine::AnimationCurve& islandNoiseCurve, const engine::AnimationCurve& hexSmoothingNoiseCurve) {
    const int32_t w = Config::chunksize_x + 1;
    const int32_t h = meshHeightOf(chunk.y);
    std::vector<float> heights(static_cast<size_t>(w) * static_cast<size_t>(h));
    constexpr float blendDistance = Config::maxHexDist * 1.1f;
    const HexTile water = HexTile::getDefault({});
    bool known = false;
    for (int32_t x = 0; x < w; ++x) {
        // World x follows from the chunk index, but z starts from trueChunkPosZ, because the chunk
        // rows do not start at multiples of an integer.
        const auto px = static_cast<float>(Config::chunksize_x * chunk.x + x);
        for (int32_t z = 0; z < h; ++z) {
            const auto pz = static_cast<float>(trueChunkPosZ + z);
            const engine::Vector3 point{px, 0.0f, pz};
            const HexTile* tile = tiles.find(Utils::vecToCoord(point));
            // A sample on an unstored hex keeps 0, the value of water, and still passes through
            // islandNoiseCurve below.
            float v = 0.0f;
            if (tile) {
                known = true;
                if (!tile->a) {
                    v = tile->t == HexTerrain::WATER ? 0.0f : 1.0f;
                } else {
                    float sum = 0.0f, acc = 0.0f;
                    // Mixes the hexes around the point, each weighted by the curve at its
                    // closeness: u is 1 at the hex centre and 0 from blendDistance on. Terrain
                    // codes are capped at 1, so land counts 1 whatever its kind; weights 0.6 on
                    // land and 0.2 on each of two water hexes give 0.6.
                    for (Int2D hex : Utils::vecTo3Oddr(point)) {
                        const HexTile* near = tiles.find(hex);
                        const HexTile& blended = near ? *near : water;
                        const float d = (point - Utils::coordToVec(hex, 0.0f)).magnitude() / blendDistance;
                        const float u = d < 0.0f ? 1.0f : 1.0f - std::min(d, 1.0f);
                        const float weight = hexSmoothingNoiseCurve.evaluate(u);
                        sum += weight;
                        acc += weight * static_cast<float>(std::min(static_cast<int32_t>(blended.t), 1));
                    }
                    // When the weights are all zero, acc is zero as well, and returning it avoids
                    // a division that would give NaN.
                    v = sum != 0.0f ? acc / sum : acc;
                }
            }
            heights[static_cast<size_t>(x) + static_cast<size_t>(w) * static_cast<size_t>(z)] =
                islandNoiseCurve.evaluate(v) * Config::meshHeightFactor;
        }
    }
    if (!known) return std::nullopt;
    return heights;
}

MeshGenerator::Meshes MeshGenerator::generateMeshes(Int2D chunk, int32_t trueChunkPosZ,
                                                    const ChunkTiles& tiles,
                                                    engine::AnimationCurve islandNoiseCurve,
                                                    engine::AnimationCurve hexSmoothingNoiseCurve) {
    Meshes out;
    const auto heights = heightMap(chunk, trueChunkPosZ, tiles, islandNoiseCurve, hexSmoothingNoiseCurve);
    if (!heights) return out;
    const int32_t h = meshHeightOf(chunk.y);
    out.terrain = GenerateTerrainMesh(*heights, Config::chunksize_x + 1, h);
    // Takes the same row count as the terrain; GenerateWaterMesh subtracts one, so the sheet ends
    // at the last sample row.
    out.water = GenerateWaterMesh(Config::chunksize_x, h);
    return out;
}

std::unique_ptr<MeshData> MeshGenerator::GenerateTerrainMesh(const std::vector<float>& heightMap, int32_t w,
                                                             int32_t h) {
    if (w <= 0 || h <= 0 || heightMap.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return nullptr;
    std::vector<engine::Vector3> kept;
    std::vector<GridPoint> points;
    kept.reserve(KEPT_CAPACITY);
    points.reserve(KEPT_CAPACITY);
    // A neighbour outside the grid reads as the point itself.
    const auto keep = [&](int32_t j, int32_t i, float c, float up, float down, float right, float left,
                          bool border) {
        // The corners stay whatever their height, so the triangulation spans the full rectangle. A
        // completely flat chunk shrinks to these four points.
        const bool corner = (i == 0 || i == h - 1) && (j == 0 || j == w - 1);
        const bool borderStep = border && (up != c || down != c || right != c || left != c);
        // Compares the point with the mean of its four neighbours. An even slope with neighbours
        // 1, 3, 2, 2 around 2 has mean 2 and is dropped; 0, 0, 0, 4 around 0 has mean 1 and stays
        // if the threshold is below 1.
        const bool bends = std::fabs((up + down + right + left) / 4.0f - c) > Config::meshOptThreshold;
        if (!corner && !borderStep && !bends) return;
        // kept and points grow together, so an index from the triangulation of points is also the
        // index of the vertex in kept.
        kept.push_back({static_cast<float>(j), c, static_cast<float>(i)});
        points.push_back({j, i});
    };
    for (int32_t i = 0; i < h; ++i) {
        const float* row = heightMap.data() + static_cast<size_t>(w) * static_cast<size_t>(i);
        const float* above = i + 1 < h ? row + w : row;
        const float* below = i > 0 ? row - w : row;
        const bool rowBorder = i == 0 || i == h - 1;
        // The first and last columns are handled outside the inner loop, which can then read both
        // side neighbours without a range check.
        keep(0, i, row[0], above[0], below[0], w > 1 ? row[1] : row[0], row[0], true);
        for (int32_t j = 1; j + 1 < w; ++j)
            keep(j, i, row[j], above[j], below[j], row[j + 1], row[j - 1], rowBorder);
        if (w > 1) keep(w - 1, i, row[w - 1], above[w - 1], below[w - 1], row[w - 1], row[w - 2], true);
    }
    if (kept.size() < 3) return nullptr;
    // Triangulates on grid column and row only; the heights play no part in which points are
    // joined.
    const std::vector<int32_t> counterClockwise = delaunayTriangles(points);
    auto mesh = std::make_unique<MeshData>();
    mesh->triangles.resize(counterClockwise.size());
    // Swaps the first and last index of each triangle, which turns counterclockwise into
    // clockwise: (0, 1, 2) becomes (2, 1, 0).
    for (size_t t = 0; t + 2 < counterClockwise.size(); t += 3) {
        mesh->triangles[t] = counterClockwise[t + 2];
        mesh->triangles[t + 1] = counterClockwise[t + 1];
        mesh->triangles[t + 2] = counterClockwise[t];
    }
    // The index list is filled directly instead of through AddTriangle, so the count is set here.
    mesh->triangleIndex = static_cast<int32_t>(mesh->triangles.size());
    mesh->vertices = std::move(kept);
    return mesh;
}

std::unique_ptr<MeshData> MeshGenerator::GenerateWaterMesh(int32_t sizex, int32_t sizey) {
    auto mesh = std::make_unique<MeshData>(2, 2);
    const auto x = static_cast<float>(sizex), z = static_cast<float>(sizey - 1);
    mesh->vertices = {{0.0f, 0.0f, 0.0f}, {x, 0.0f, 0.0f}, {0.0f, 0.0f, z}, {x, 0.0f, z}};
    // Both triangles share the diagonal between vertices 1 and 2 and run clockwise seen from
    // above, like the terrain.
    mesh->AddTriangle(2, 1, 0);
    mesh->AddTriangle(2, 3, 1);
    return mesh;
}
