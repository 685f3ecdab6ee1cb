#include "map/streaming/DelaunayTriangulation.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;

}  // namespace

std::vector<int32_t> delaunayTriangles(const std::vector<GridPoint>& points) {
    std::vector<int32_t> out;
    if (points.size() < 3) return out;
    // Only the first copy of a point goes in: the range insertion sorts spatially before it inserts,
    // so of two copies handed to it either could become the vertex.
    std::vector<std::pair<Kernel::Point_2, int32_t>> input;
    input.reserve(points.size());
    std::unordered_set<uint64_t> seen;
    seen.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const uint64_t key =
            uint64_t{static_cast<uint32_t>(points[i].x)} << 32 | static_cast<uint32_t>(points[i].y);
        if (!seen.insert(key).second) continue;
        input.emplace_back(Kernel::Point_2(points[i].x, points[i].y), static_cast<int32_t>(i));
    }
    if (input.size() < 3) return out;
    // Inserting the range sorts it spatially first; each vertex keeps its input index.
    Delaunay triangulation;
    triangulation.insert(input.begin(), input.end());
    if (triangulation.dimension() < 2) return out;
    out.reserve(static_cast<size_t>(triangulation.number_of_faces()) * 3);
    for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face)
        for (int k = 0; k < 3; ++k) out.push_back(face->vertex(k)->info());
    return out;
}
