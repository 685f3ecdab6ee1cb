#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {
class Mesh;
}

// A mesh under construction, free of the engine so that the chunk worker can build it: positions,
// three vertex indices per triangle and optional texture coordinates. Only CreateMesh touches the
// engine.
class MeshData {
public:
    std::vector<engine::Vector3> vertices;
    std::vector<int32_t> triangles;
    std::optional<std::vector<engine::Vector2>> uvs;
    int32_t triangleIndex = 0;  // next free position in triangles for AddTriangle

    // Empty arrays, filled by the caller.
    MeshData() = default;
    // A w x h grid: that many zero vertices and uvs, room for two triangles per grid cell.
    MeshData(int32_t w, int32_t h);

    // Writes one triangle at triangleIndex and advances it; ignored (and reported) when there is no
    // room left.
    void AddTriangle(int32_t a, int32_t b, int32_t c);

    // The engine mesh with these vertices, triangles and uvs and recalculated normals. Main thread.
    std::shared_ptr<engine::Mesh> CreateMesh() const;
};
