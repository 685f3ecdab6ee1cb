#pragma once

#include <cstdint>
#include <vector>

// A point of the plane with integer coordinates (a grid sample's column and row).
struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The Delaunay triangulation of the points, no constraints: three indices into points per triangle,
// each triangle counter-clockwise in the (x, y) plane. Points that repeat one before them are
// left out of every triangle. Fewer than three points, or all on one line, give no triangle. Any
// thread.
std::vector<int32_t> delaunayTriangles(const std::vector<GridPoint>& points);
