#include "engine/Mesh.h"

namespace engine {

void Mesh::recalculateNormals() {
    normals.assign(vertices.size(), Vector3{});
    const auto count = static_cast<int64_t>(vertices.size());
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const int32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
        const Vector3 pa = vertices[static_cast<size_t>(a)];
        // Clockwise seen from the front: (b - a) x (c - a) points to the front, its length twice
        // the area.
        const Vector3 n =
            Vector3::cross(vertices[static_cast<size_t>(b)] - pa, vertices[static_cast<size_t>(c)] - pa);
        for (int32_t v : {a, b, c}) normals[static_cast<size_t>(v)] += n;
    }
    for (Vector3& n : normals) n = n.normalized();
}

}  // namespace engine
