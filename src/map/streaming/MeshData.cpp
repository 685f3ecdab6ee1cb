/*
 * Sizes the arrays of a grid mesh, appends triangles within that size and copies the result into
 * an engine mesh.
 */
#include "map/streaming/MeshData.h"

#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "engine/Mesh.h"

MeshData::MeshData(int32_t w, int32_t h) {
    const size_t cells = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    vertices.assign(cells, engine::Vector3{});
    uvs.emplace(cells, engine::Vector2{});
    // Six indices for each of the (w - 1) x (h - 1) cells: 3 x 2 vertices give 12 slots, or 4
    // triangles. A side of 1 gives none, and 64 bits keep the product from overflowing.
    const int64_t slots = w > 0 && h > 0 ? (6 * int64_t{w} - 6) * (int64_t{h} - 1) : 0;
    triangles.assign(static_cast<size_t>(slots), 0);
}

void MeshData::AddTriangle(int32_t a, int32_t b, int32_t c) {
    if (triangleIndex < 0 || static_cast<size_t>(triangleIndex) + 3 > triangles.size()) {
        MyTaskManager::reportException(
            std::length_error("MeshData.AddTriangle: no room for another triangle"));
        return;
    }
    const auto at = static_cast<size_t>(triangleIndex);
    triangles[at] = a;
    triangles[at + 1] = b;
    triangles[at + 2] = c;
    triangleIndex += 3;
}

std::shared_ptr<engine::Mesh> MeshData::CreateMesh() const {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->vertices = vertices;
    mesh->triangles = triangles;
    if (uvs) mesh->uv = *uvs;
    mesh->recalculateNormals();
    return mesh;
}
