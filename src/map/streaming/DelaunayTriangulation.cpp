#include "map/streaming/DelaunayTriangulation.h"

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
    std::vector<std::pair<Kernel::Point_2, int32_t>> input;
    input.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        input.emplace_back(Kernel::Point_2(points[i].x, points[i].y), static_cast<int32_t>(i));
    // Inserting the range sorts it spatially first; each vertex keeps its input index.
    Delaunay triangulation;
    triangulation.insert(input.begin(), input.end());
    if (triangulation.dimension() < 2) return out;
    out.reserve(static_cast<size_t>(triangulation.number_of_faces()) * 3);
    for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face)
        for (int k = 0; k < 3; ++k) out.push_back(face->vertex(k)->info());
    return out;
}
