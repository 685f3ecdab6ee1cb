/*
 * Checks the hex arithmetic in Utils by setting three descriptions of one grid against each other:
 * odd-r coordinates (column, row), axial coordinates and world positions. Tables with worked
 * values pin the formulas, then sweeps confirm that conversions invert each other, that adjacency
 * agrees with step distance and that a point maps to the nearest centre. The three-hex lookup,
 * ring walk and rotation tests rely on those conversions for their expected values, so a broken
 * conversion tends to fail them too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "engine/math/Quaternion.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Squared ground distance from p to the centre of hex h.
float groundDistanceSq(const Vector3& p, Int2D h) {
    // Height is left out, and squared distances are enough to rank centres.
    Vector3 c = Utils::coordToVec(h);
    float dx = p.x - c.x, dz = p.z - c.z;
    return dx * dx + dz * dz;
}

// Expected neighbours are summed in axial form, where an offset is the same in every row, and
// converted last.
Int2D oddrOfAxial(int32_t q, int32_t r) {
    return Utils::axial_to_oddr({q, r});
}

}  // namespace

TEST(HexGeometry, CoordToVec) {
    struct Case {
        Int2D hex;
        float height;
        Vector3 want;
    };
    // x is 24 * column, plus 12 in an odd row; z is 20.784611 * row; y is 5.01 plus the height.
    // For {3, -1} x is 72 + 12 = 84.
    const Case cases[] = {
        {{0, 0}, 0, {0, 5.01f, 0}},
        {{0, 1}, 0, {12, 5.01f, 20.784611f}},
        {{3, -1}, 0, {84, 5.01f, -20.784611f}},  // row -1 is odd, shifted like row 1
        {{2, 2}, 3, {48, 8.01f, 41.569222f}},
        {{-2, -2}, -5.01f, {-48, 0, -41.569222f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex.toString());
        Vector3 got = Utils::coordToVec(c.hex, c.height);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.z, c.want.z);
    }
}

TEST(HexGeometry, OffsetAndAxialConversions) {
    struct Case {
        Int2D oddr, axial;
    };
    // The axial column is column - (row - parity) / 2, with parity 1 for negative odd rows as
    // well: {5, -3} gives 5 - (-3 - 1) / 2 = 7. A plain row % 2 would be -1 there and give 6.
    const Case cases[] = {
        {{5, -3}, {7, -3}}, {{0, 1}, {0, 1}}, {{3, 4}, {1, 4}},
        {{0, -1}, {1, -1}}, {{0, 0}, {0, 0}}, {{-4, 7}, {-7, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::oddr_to_axial(c.oddr), c.axial) << c.oddr.toString();
        EXPECT_EQ(Utils::axial_to_oddr(c.axial), c.oddr) << c.axial.toString();
    }
}

TEST(HexGeometry, Distances) {
    struct Case {
        Int2D a, b;
        int32_t steps;
    };
    // {2, -3} and {-1, 4} are axial {4, -3} and {-3, 4}. The differences -7 and 7 have opposite
    // signs, so they overlap and the distance is 7; with equal signs, as from {0, 0} to {1, 1},
    // they add up to 2.
    const Case cases[] = {
        {{0, 0}, {0, 1}, 1}, {{0, 0}, {1, 1}, 2},  {{0, 0}, {0, 2}, 2},   {{4, 4}, {4, 4}, 0},
        {{0, 0}, {5, 0}, 5}, {{0, 0}, {-3, 6}, 6}, {{2, -3}, {-1, 4}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.toString() + " " + c.b.toString());
        EXPECT_EQ(Utils::oddr_distance(c.a, c.b), c.steps);
        EXPECT_EQ(Utils::oddr_distance(c.b, c.a), c.steps);
    }
    EXPECT_EQ(Utils::axial_distance({3, -7}, {3, -7}), 0);
    EXPECT_EQ(Utils::axial_distance({INT32_MIN, 0}, {INT32_MAX, 0}),
              INT32_MAX);  // saturates, never wraps negative
    // This span is one more than int32_t can hold, while the 2000000000 below still fits and must
    // come out exact.
    EXPECT_EQ(Utils::axial_distance({INT32_MIN, 0}, {0, 0}), INT32_MAX);
    EXPECT_EQ(Utils::axial_distance({-1000000000, 0}, {1000000000, 0}), 2000000000);
    EXPECT_FLOAT_EQ(Utils::distanceInTilewidthFractions({0, 0}, {2, 0}), 2.0f);
}

TEST(HexGeometry, NeighboursAreAdjacentAtOneStepAndOneWidth) {
    for (int32_t x = -3; x <= 3; ++x)
        for (int32_t y = -3; y <= 3; ++y) {
            Int2D h{x, y};
            auto ns = Utils::neighbours_oddr(h);
            std::set<Int2D> distinct(ns.begin(), ns.end());
            EXPECT_EQ(distinct.size(), 6u);
            for (Int2D n : ns) {
                SCOPED_TRACE(h.toString() + " " + n.toString());
                EXPECT_TRUE(Utils::adjacentFields_oddr(h, n));
                EXPECT_TRUE(Utils::adjacentFields_oddr(n, h));
                EXPECT_EQ(Utils::oddr_distance(h, n), 1);
                EXPECT_NEAR(Utils::distanceInTilewidthFractions(h, n), 1.0f, 1e-6f);
            }
            // Adjacency agrees with distance 1 over the surrounding box, the hex itself included.
            for (int32_t dx = -3; dx <= 3; ++dx)
                for (int32_t dy = -3; dy <= 3; ++dy) {
                    Int2D o{x + dx, y + dy};
                    EXPECT_EQ(Utils::adjacentFields_oddr(h, o), Utils::oddr_distance(h, o) == 1)
                        << h.toString() << " " << o.toString();
                }
        }
}

TEST(HexGeometry, AdjacencyCases) {
    struct Case {
        Int2D a, b;
        bool want;
    };
    // Row parity decides the diagonals: an odd row touches columns x and x + 1 in the rows next to
    // it, an even row x - 1 and x. So {4, 3} touches {5, 2}, but {4, 2} misses {5, 3} and touches
    // {3, 3}.
    const Case cases[] = {
        {{4, 3}, {5, 2}, true}, {{4, 2}, {5, 3}, false}, {{4, 2}, {3, 3}, true},  {{4, 2}, {4, 2}, false},
        {{4, 2}, {4, 3}, true}, {{4, 2}, {6, 2}, false}, {{4, -1}, {5, 0}, true}, {{4, -2}, {3, -1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::adjacentFields_oddr(c.a, c.b), c.want) << c.a.toString() << c.b.toString();
}

TEST(HexGeometry, VecToCoordInvertsCoordToVecOverTheMapAndBeyond) {
    // The height varies because the lookup must ignore y, and negative indices are included
    // because truncating towards zero would go wrong there.
    for (float height : {0.0f, -5.01f, 37.5f})
        for (int32_t x = -20; x < 420; ++x)
            for (int32_t y = -20; y < 420; ++y) {
                Int2D h{x, y};
                ASSERT_EQ(Utils::vecToCoord(Utils::coordToVec(h, height)), h)
                    << h.toString() << " at " << height;
            }
}

TEST(HexGeometry, VecToCoordPicksTheNearestCentre) {
    // A fine grid over hexes on both sides of the origin: the chosen centre is never farther than any
    // neighbour's (within float noise at the edges).
    for (float x = -60.0f; x <= 60.0f; x += 0.73f)
        for (float z = -50.0f; z <= 50.0f; z += 0.61f) {
            Vector3 p{x, 0, z};
            Int2D h = Utils::vecToCoord(p);
            float own = groundDistanceSq(p, h);
            // Six neighbours are enough: a hex is exactly the area nearer to its own centre than
            // to any of theirs.
            for (Int2D n : Utils::neighbours_oddr(h))
                ASSERT_LE(own, groundDistanceSq(p, n) + 1e-3f) << x << " " << z << " " << h.toString();
        }
    // A point exactly on a corner goes to one of the three hexes that meet there.
    const float corner = Config::hexSize;
    struct Case {
        Vector3 p;
        std::set<Int2D> hexes;
    };
    // Float rounding decides between the hexes at a corner, so any member of the set is accepted.
    const Case cases[] = {
        {{0, 0, corner}, {{0, 0}, {0, 1}, {-1, 1}}},
        {{12, 0, corner * 0.5f}, {{0, 0}, {1, 0}, {0, 1}}},
        {{-12, 0, -corner * 0.5f}, {{0, 0}, {-1, 0}, {-1, -1}}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.hexes.count(Utils::vecToCoord(c.p))) << Utils::vecToCoord(c.p).toString();
}

TEST(HexGeometry, PointsFarOffOrBrokenStillGiveAHex) {
    // Saturated and wrapped instead of undefined; the sanitizer build checks that nothing overflows.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 points[] = {
        {1e12f, 0, 1e12f}, {-1e12f, 0, -3e11f}, {nan, 0, 0}, {0, 0, nan}, {INFINITY, 0, 0}};
    // No particular hex is expected for such points; the two lookups just have to agree on the
    // first one.
    for (const auto& p : points) {
        Int2D h = Utils::vecToCoord(p);
        auto three = Utils::vecTo3Oddr(p);
        EXPECT_EQ(three[0], h);
    }
    // An x far out of range must not disturb the row, which depends on z.
    EXPECT_EQ(Utils::vecToCoord({1e12f, 0, 0}).y, 0);
}

TEST(HexGeometry, ThreeHexesBySectorOfTheBearing) {
    // Bearing degrees from +z towards +x; points 5 units from the centre of the hex, at its height.
    struct Case {
        float bearing;
        Int2D second, third;  // axial offsets from the centre hex
    };
    // The neighbours' centres lie at 30, 90, 150, 210, 270 and 330 degrees, and the two on either
    // side of the bearing are picked. At 45 these are axial {0, 1} at 30 and {1, 0} at 90.
    const Case cases[] = {
        {0, {0, 1}, {-1, 1}},    {15, {0, 1}, {-1, 1}},   {45, {0, 1}, {1, 0}},    {60, {0, 1}, {1, 0}},
        {100, {1, -1}, {1, 0}},  {120, {1, -1}, {1, 0}},  {170, {0, -1}, {1, -1}}, {180, {0, -1}, {1, -1}},
        {240, {0, -1}, {-1, 0}}, {269, {0, -1}, {-1, 0}}, {300, {-1, 1}, {-1, 0}}, {345, {0, 1}, {-1, 1}},
    };
    // Even, odd and negative rows share one table because its offsets are axial: {0, 1} leads from
    // {5, 4} to {5, 5}, but from {5, 5} to {6, 6}.
    for (Int2D hex : {Int2D{5, 4}, Int2D{5, 5}, Int2D{-3, -1}}) {
        Int2D a = Utils::oddr_to_axial(hex);
        for (const auto& c : cases) {
            SCOPED_TRACE(hex.toString() + " bearing " + std::to_string(c.bearing));
            float rad = c.bearing * 3.14159265f / 180.0f;
            // Sine goes to x and cosine to z because the bearing starts at +z. The hex's edges are
            // 12 from its centre, so 5 units stay inside it.
            Vector3 p = Utils::coordToVec(hex) + Vector3(std::sin(rad), 0, std::cos(rad)) * 5.0f;
            auto got = Utils::vecTo3Oddr(p);
            EXPECT_EQ(got[0], hex);
            EXPECT_EQ(got[1], oddrOfAxial(a.x + c.second.x, a.y + c.second.y));
            EXPECT_EQ(got[2], oddrOfAxial(a.x + c.third.x, a.y + c.third.y));
        }
    }
}

TEST(HexGeometry, ThreeHexesAtTheExactSectorBoundaries) {
    // Around hex (0, 0), whose centre is (0, 5.01, 0), so v is exactly the offset given. Each
    // boundary belongs to the sector below it; the offset just past it falls in the next one.
    const float s = 1.7320508f;
    struct Case {
        const char* what;
        float vx, vz;
        std::array<Int2D, 3> want;  // odd-r
    };
    // With vx = 1 the bearing reaches 30 where vz is the square root of 3; a slightly smaller vz
    // turns it past 30 and replaces {-1, 1} by {1, 0}. The centre has no direction and gives the
    // same hexes as bearing 0. Since the hexes are odd-r, axial {0, -1} appears as {-1, -1}.
    const Case cases[] = {
        {"centre", 0, 0, {{{0, 0}, {0, 1}, {-1, 1}}}},
        {"30 exactly", 1, 1.73205101f, {{{0, 0}, {0, 1}, {-1, 1}}}},
        {"just past 30", 1, 1.7320f, {{{0, 0}, {0, 1}, {1, 0}}}},
        {"90 exactly", 1, 0, {{{0, 0}, {0, 1}, {1, 0}}}},
        {"just past 90", 1, -0.001f, {{{0, 0}, {0, -1}, {1, 0}}}},
        {"150 exactly", 1, -s, {{{0, 0}, {0, -1}, {1, 0}}}},
        {"just past 150", 1, -1.7321f, {{{0, 0}, {-1, -1}, {0, -1}}}},
        {"180", 0, -1, {{{0, 0}, {-1, -1}, {0, -1}}}},
        {"210 exactly", -1, -s, {{{0, 0}, {-1, -1}, {0, -1}}}},
        {"just past 210", -1, -1.7320f, {{{0, 0}, {-1, -1}, {-1, 0}}}},
        {"270 exactly", -1, 0, {{{0, 0}, {-1, -1}, {-1, 0}}}},
        {"just past 270", -1, 0.001f, {{{0, 0}, {-1, 1}, {-1, 0}}}},
        {"330 exactly", -1, s, {{{0, 0}, {-1, 1}, {-1, 0}}}},
        {"just past 330", -1, 1.7321f, {{{0, 0}, {0, 1}, {-1, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utils::vecTo3Oddr({c.vx, 5.01f, c.vz}), c.want);
    }
}

TEST(HexGeometry, ThreeHexesCountTheHeightOfThePoint) {
    // The same ground offset read at the centre's height and at height 0: there the vertical part
    // dominates |v| and the bearing moves towards 90 (east) or 270 (west).
    using Three = std::array<Int2D, 3>;
    // The angles quoted here match acos(vz / |v|), taken as 360 minus that when vx is negative. At
    // height 5.01 |v| is 0.112, and 0.1 / 0.112 gives about 27; at height 0 |v| is 5.011, which
    // gives about 89.
    EXPECT_EQ(Utils::vecTo3Oddr({0.05f, 5.01f, 0.1f}), (Three{{{0, 0}, {0, 1}, {-1, 1}}}));   // about 27
    EXPECT_EQ(Utils::vecTo3Oddr({0.05f, 0, 0.1f}), (Three{{{0, 0}, {0, 1}, {1, 0}}}));        // about 89
    EXPECT_EQ(Utils::vecTo3Oddr({-0.05f, 5.01f, 0.1f}), (Three{{{0, 0}, {0, 1}, {-1, 1}}}));  // about 333
    EXPECT_EQ(Utils::vecTo3Oddr({-0.05f, 0, 0.1f}), (Three{{{0, 0}, {-1, 1}, {-1, 0}}}));     // about 271
}

TEST(HexGeometry, ThreeHexesAlwaysMeetAtOneCorner) {
    // Both heights are swept because y can change which pair is chosen, but the three hexes must
    // still share a corner.
    for (float x = -50.0f; x <= 50.0f; x += 1.37f)
        for (float z = -45.0f; z <= 45.0f; z += 1.19f)
            for (float y : {0.0f, 5.01f}) {
                Vector3 p{x, y, z};
                auto h = Utils::vecTo3Oddr(p);
                ASSERT_EQ(h[0], Utils::vecToCoord(p));
                ASSERT_NE(h[0], h[1]);
                ASSERT_NE(h[0], h[2]);
                ASSERT_NE(h[1], h[2]);
                // Three hexes that share a corner are pairwise neighbours.
                ASSERT_TRUE(Utils::adjacentFields_oddr(h[0], h[1]) &&
                            Utils::adjacentFields_oddr(h[0], h[2]) && Utils::adjacentFields_oddr(h[1], h[2]))
                    << x << " " << y << " " << z;
            }
}

TEST(HexGeometry, RingWalk) {
    for (Int2D centre : {Int2D{10, 10}, Int2D{7, 3}, Int2D{0, -1}})
        for (int32_t k = 1; k <= 10; ++k) {
            SCOPED_TRACE(centre.toString() + " radius " + std::to_string(k));
            auto ring = Utils::ring_oddr(centre, k);
            ASSERT_EQ(ring.size(), static_cast<size_t>(6 * k));
            std::set<Int2D> distinct(ring.begin(), ring.end());
            EXPECT_EQ(distinct.size(), ring.size());
            for (size_t i = 0; i < ring.size(); ++i) {
                EXPECT_EQ(Utils::oddr_distance(centre, ring[i]), k);
                // The modulo pairs the last hex with the first, so the walk must also close.
                EXPECT_TRUE(Utils::adjacentFields_oddr(ring[i], ring[(i + 1) % ring.size()]));
            }
            // It starts one step along offset 0 from centre + k * offset 4, and the last step returns there.
            Int2D start = Utils::oddr_to_axial(centre) + Utils::adjacentOffsetsAxial[4] * k;
            // For centre {5, 5} and radius 1 the start is axial {3, 5} + {1, -1} = {4, 4}, odd-r
            // {6, 4}, and it comes last. The first entry is axial {3, 4}, odd-r {5, 4}.
            EXPECT_EQ(ring.back(), Utils::axial_to_oddr(start));
            EXPECT_EQ(ring.front(), Utils::axial_to_oddr(start + Utils::adjacentOffsetsAxial[0]));
        }
    // Radius 0 gives an empty list and not the centre, so a caller filling an area has to add the
    // centre itself.
    EXPECT_TRUE(Utils::ring_oddr({5, 5}, 0).empty());
    EXPECT_TRUE(Utils::ring_oddr({5, 5}, -2).empty());
    EXPECT_EQ(Utils::ring_oddr({5, 5}, 1),
              (std::vector<Int2D>{{5, 4}, {4, 5}, {5, 6}, {6, 6}, {6, 5}, {6, 4}}));
}

TEST(HexGeometry, RotationIndexFacesItsNeighbour) {
    struct Case {
        int32_t index;
        float degrees;
    };
    const Case cases[] = {{0, -90}, {1, -30}, {2, 30}, {3, 90}, {4, 150}, {5, 210}};
    for (const auto& c : cases) EXPECT_EQ(Utils::rotIndexToEulerY(c.index), c.degrees);

    for (Int2D hex : {Int2D{4, 4}, Int2D{4, 5}}) {
        auto ns = Utils::neighbours_oddr(hex);
        for (int32_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(hex.toString() + " index " + std::to_string(i));
            Quaternion facing = Quaternion::euler(0, Utils::rotIndexToEulerY(i), 0);
            Vector3 toNeighbour = (Utils::coordToVec(ns[i]) - Utils::coordToVec(hex)).normalized();
            // Ties two orders together: entry i of neighbours_oddr must lie where rotation index i
            // faces, so neither can be reordered alone. Index 3, at 90 degrees, is the next hex
            // along +x.
            EXPECT_TRUE(Vector3::approxEqual(facing * Vector3::forward, toNeighbour, 1e-5f));
            EXPECT_TRUE(Quaternion::approxEqual(Utils::getPreciseRotation(hex, ns[i]), facing));
        }
    }
    // A hex has no direction to itself; identity is the agreed result.
    EXPECT_EQ(Utils::getPreciseRotation({3, 3}, {3, 3}), Quaternion::identity);
    // Rows 0 and 10 are both even, so the centres share x = 0 and the view runs straight along +z.
    Quaternion far = Utils::getPreciseRotation({0, 0}, {0, 10});
    Vector3 dir = far * Vector3::forward;
    EXPECT_NEAR(dir.y, 0.0f, 1e-6f);  // looks level: both centres lie at the same height
    EXPECT_GT(dir.z, 0.99f);
}
