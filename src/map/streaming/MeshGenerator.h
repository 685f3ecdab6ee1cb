#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/AnimationCurve.h"
#include "map/streaming/MeshData.h"
#include "world/model/HexTile.h"
#include "world/model/TileStore.h"

// Turns the stored hexes around one chunk into its terrain surface and its flat water sheet. The
// terrain is a height field sampled once per world unit, low on water and high on land, smoothed
// on the coasts of hexes flagged for blending; only the samples that carry shape are kept and joined
// by a Delaunay triangulation. Runs on the chunk worker; only MeshData.CreateMesh needs the engine.
class MeshGenerator {
public:
    // The stored tiles that the samples of one chunk can touch (its hexes and a margin around
    // them), copied out of the store, so that the worker reads the shared store only for the copy.
    class ChunkTiles {
    public:
        // Wide enough for every hex under a sample and the neighbours that blend with it.
        static constexpr int32_t MARGIN = 3;

        ChunkTiles(Int2D chunk, const TileStore::TileMap& tiles);
        // Null when the hex is not stored (or lies outside the copied area).
        const HexTile* find(Int2D hex) const;
        // Whether any of the chunk's own 10 x 10 hexes is stored.
        bool containsAnyOwnTile() const;

    private:
        Int2D chunk, origin;
        int32_t side = 0;
        std::vector<HexTile> cells;    // row by row from origin
        std::vector<uint8_t> present;  // 1 where cells holds a stored tile
    };

    struct Meshes {
        std::unique_ptr<MeshData> terrain;  // both null when no sample lies on a stored hex
        std::unique_ptr<MeshData> water;
    };

    // The samples of chunk row y run from its first world row to the next chunk row's first
    // inclusive: 208 rows or, where the rows' integer starts lie 208 apart, 209.
    static int32_t meshHeightOf(int32_t chunkY);

    // The chunk's height field: meshHeightOf rows of chunksize_x + 1 samples, index x + w z; none
    // when no sample lies on a stored hex.
    static std::optional<std::vector<float>> heightMap(Int2D chunk, int32_t trueChunkPosZ,
                                                       const ChunkTiles& tiles,
                                                       const engine::AnimationCurve& islandNoiseCurve,
                                                       const engine::AnimationCurve& hexSmoothingNoiseCurve);

    // The two meshes of a chunk whose first sample row lies at world z trueChunkPosZ; the curves
    // are this job's own copies.
    static Meshes generateMeshes(Int2D chunk, int32_t trueChunkPosZ, const ChunkTiles& tiles,
                                 engine::AnimationCurve islandNoiseCurve,
                                 engine::AnimationCurve hexSmoothingNoiseCurve);

    // The kept samples of the w x h height field (index x + w z) joined into triangles that run
    // clockwise seen from above; null for a grid smaller than 2 x 2.
    static std::unique_ptr<MeshData> GenerateTerrainMesh(const std::vector<float>& heightMap,
                                                         int32_t meshWidth, int32_t meshHeight);
    // A flat sizex x (sizey - 1) rectangle of two triangles at height 0.
    static std::unique_ptr<MeshData> GenerateWaterMesh(int32_t sizex, int32_t sizey);
};
