/*
 * Checks that repeated points add no triangles of their own: the result holds indices into the
 * input, so normalised brings it into one canonical form before it is compared exactly with the
 * expected list.
 */
#include "map/streaming/DelaunayTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using Triangle = std::array<int32_t, 3>;

// Each triangle turned so that its smallest index comes first (the winding stays), in sorted order.
std::vector<Triangle> normalised(const std::vector<int32_t>& indices) {
    std::vector<Triangle> out;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        Triangle tri{indices[t], indices[t + 1], indices[t + 2]};
        // Rotating instead of sorting keeps the winding: {4, 0, 1} becomes {0, 1, 4}, while a
        // clockwise {0, 4, 1} stays as it is and fails the comparison.
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        out.push_back(tri);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DelaunayTriangles, RepeatedPointsKeepTheirFirstCopy) {
    struct Case {
        const char* name;
        std::vector<GridPoint> points;
        std::vector<Triangle> want;  // counter-clockwise, smallest index first
    };
    // In the rhombus the copies at 2 and 5 must not appear, and the short diagonal 1-4 splits it,
    // not 0-3.
    const Case cases[] = {
        {"a corner repeated last", {{0, 0}, {4, 0}, {0, 4}, {0, 0}}, {{0, 1, 2}}},
        {"a corner repeated first", {{0, 0}, {0, 0}, {4, 0}, {0, 4}}, {{0, 2, 3}}},
        {"a flat rhombus with one corner three times",
         {{0, 0}, {5, -1}, {5, -1}, {10, 0}, {5, 1}, {5, -1}},
         {{0, 1, 4}, {1, 3, 4}}},
        {"only copies of two points", {{0, 0}, {4, 0}, {0, 0}, {4, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalised(delaunayTriangles(c.points)), c.want);
    }
}

}  // namespace
