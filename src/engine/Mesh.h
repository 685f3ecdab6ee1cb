#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

// A triangle mesh as data: positions, three vertex indices per triangle, texture coordinates (none or
// one per vertex) and one normal per vertex. A triangle's front is the side from which its vertices run
// clockwise.
class Mesh {
public:
    std::vector<Vector3> vertices;
    std::vector<int32_t> triangles;
    std::vector<Vector2> uv;
    std::vector<Vector3> normals;

    size_t triangleCount() const { return triangles.size() / 3; }

    // Each vertex's normal becomes the normalised sum of the front normals of the triangles that use
    // it, weighted by their areas; a vertex that no triangle uses gets zero. Triangles naming a vertex
    // that does not exist are skipped.
    void recalculateNormals();
};

}  // namespace engine
