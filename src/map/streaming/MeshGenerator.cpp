#include "map/streaming/MeshGenerator.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "map/streaming/DelaunayTriangulation.h"

namespace {

constexpr size_t KEPT_CAPACITY = 1500;

// 10 x 10 hexes per chunk.
constexpr int32_t HEXES = Config::tiles_per_chunk_p_a;

}  // namespace

MeshGenerator::ChunkTiles::ChunkTiles(Int2D chunk_, const TileStore::TileMap& tiles)
    : chunk(chunk_), origin(chunk_ * HEXES - Int2D{MARGIN, MARGIN}), side(HEXES + 2 * MARGIN) {
    const auto count = static_cast<size_t>(side) * static_cast<size_t>(side);
    cells.resize(count);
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
    const int64_t x = int64_t{hex.x} - origin.x, y = int64_t{hex.y} - origin.y;
    if (x < 0 || y < 0 || x >= side || y >= side) return nullptr;
    const size_t at = static_cast<size_t>(x) + static_cast<size_t>(side) * static_cast<size_t>(y);
    return present[at] ? &cells[at] : nullptr;
}

bool MeshGenerator::ChunkTiles::containsAnyOwnTile() const {
    for (int32_t j = 0; j < HEXES; ++j)
        for (int32_t i = 0; i < HEXES; ++i)
            if (find(chunk * HEXES + Int2D{i, j})) return true;
    return false;
}

int32_t MeshGenerator::meshHeightOf(int32_t chunkY) {
    const auto rows = static_cast<int32_t>(Config::chunksize_y);
    const auto start = static_cast<int32_t>(Config::chunksize_y * static_cast<float>(chunkY));
    const auto next = static_cast<int32_t>(Config::chunksize_y * static_cast<float>(chunkY + 1));
    return rows + 1 + (next - start > rows ? 1 : 0);
}

MeshGenerator::Meshes MeshGenerator::generateMeshes(Int2D chunk, int32_t trueChunkPosZ,
                                                    const ChunkTiles& tiles,
                                                    engine::AnimationCurve islandNoiseCurve,
                                                    engine::AnimationCurve hexSmoothingNoiseCurve) {
    const int32_t w = Config::chunksize_x + 1;
    const int32_t h = meshHeightOf(chunk.y);
    std::vector<float> heightMap(static_cast<size_t>(w) * static_cast<size_t>(h));
    constexpr float blendDistance = Config::maxHexDist * 1.1f;
    const HexTile water = HexTile::getDefault({});
    bool known = false;
    for (int32_t x = 0; x < w; ++x) {
        const auto px = static_cast<float>(Config::chunksize_x * chunk.x + x);
        for (int32_t z = 0; z < h; ++z) {
            const auto pz = static_cast<float>(trueChunkPosZ + z);
            const engine::Vector3 point{px, 0.0f, pz};
            const HexTile* tile = tiles.find(Utils::vecToCoord(point));
            float v = 0.0f;
            if (tile) {
                known = true;
                if (!tile->a) {
                    v = tile->t == HexTerrain::WATER ? 0.0f : 1.0f;
                } else {
                    float sum = 0.0f, acc = 0.0f;
                    for (Int2D hex : Utils::vecTo3Oddr(point)) {
                        const HexTile* near = tiles.find(hex);
                        const HexTile& blended = near ? *near : water;
                        const float d = (point - Utils::coordToVec(hex, 0.0f)).magnitude() / blendDistance;
                        const float u = d < 0.0f ? 1.0f : 1.0f - std::min(d, 1.0f);
                        const float weight = hexSmoothingNoiseCurve.evaluate(u);
                        sum += weight;
                        acc += weight * static_cast<float>(std::min(static_cast<int32_t>(blended.t), 1));
                    }
                    v = sum != 0.0f ? acc / sum : acc;
                }
            }
            heightMap[static_cast<size_t>(x) + static_cast<size_t>(w) * static_cast<size_t>(z)] =
                islandNoiseCurve.evaluate(v) * Config::meshHeightFactor;
        }
    }
    Meshes out;
    if (!known) return out;
    out.terrain = GenerateTerrainMesh(heightMap, w, h);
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
    const auto at = [&](int32_t j, int32_t i) {
        return heightMap[static_cast<size_t>(j) + static_cast<size_t>(w) * static_cast<size_t>(i)];
    };
    for (int32_t i = 0; i < h; ++i) {
        const bool rowBorder = i == 0 || i == h - 1;
        for (int32_t j = 0; j < w; ++j) {
            const float c = at(j, i);
            const float up = i + 1 < h ? at(j, i + 1) : c;
            const float down = i > 0 ? at(j, i - 1) : c;
            const float right = j + 1 < w ? at(j + 1, i) : c;
            const float left = j > 0 ? at(j - 1, i) : c;
            const bool columnBorder = j == 0 || j == w - 1;
            const bool corner = rowBorder && columnBorder;
            const bool borderStep =
                (rowBorder || columnBorder) && (up != c || down != c || right != c || left != c);
            const bool bends = std::fabs((up + down + right + left) / 4.0f - c) > Config::meshOptThreshold;
            if (!corner && !borderStep && !bends) continue;
            kept.push_back({static_cast<float>(j), c, static_cast<float>(i)});
            points.push_back({j, i});
        }
    }
    if (kept.size() < 3) return nullptr;
    const std::vector<int32_t> counterClockwise = delaunayTriangles(points);
    auto mesh = std::make_unique<MeshData>();
    mesh->triangles.resize(counterClockwise.size());
    for (size_t t = 0; t + 2 < counterClockwise.size(); t += 3) {
        mesh->triangles[t] = counterClockwise[t + 2];
        mesh->triangles[t + 1] = counterClockwise[t + 1];
        mesh->triangles[t + 2] = counterClockwise[t];
    }
    mesh->triangleIndex = static_cast<int32_t>(mesh->triangles.size());
    mesh->vertices = std::move(kept);
    return mesh;
}

std::unique_ptr<MeshData> MeshGenerator::GenerateWaterMesh(int32_t sizex, int32_t sizey) {
    auto mesh = std::make_unique<MeshData>(2, 2);
    const auto x = static_cast<float>(sizex), z = static_cast<float>(sizey - 1);
    mesh->vertices = {{0.0f, 0.0f, 0.0f}, {x, 0.0f, 0.0f}, {0.0f, 0.0f, z}, {x, 0.0f, z}};
    mesh->AddTriangle(2, 1, 0);
    mesh->AddTriangle(2, 3, 1);
    return mesh;
}
