/*
 * Compares vectors of two, three and four components with values worked out by hand. Each test
 * builds its own inputs and shares no state with the others, so their order does not matter. Plain
 * equality is used where a result must land on the value itself, as at clamped ends and for zero
 * vectors, and a tolerance where roots or angles round.
 */
#include <gtest/gtest.h>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

// Does not stop the test, so a loop goes on to its next case. The components are printed because
// the check itself sees just true or false.
void expectNear(Vector3 got, Vector3 want, float eps = 1e-4f) {
    EXPECT_TRUE(Vector3::approxEqual(got, want, eps))
        << "got (" << got.x << ", " << got.y << ", " << got.z << ") want (" << want.x << ", " << want.y
        << ", " << want.z << ")";
}

}  // namespace

TEST(Vector3Math, CrossFollowsTheLeftHandedAxes) {
    struct Case {
        Vector3 a, b, want;
    };
    // Swapping the operands flips the sign: right x up is forward, up x right is back. The last
    // row is (2x6 - 3x5, 3x4 - 1x6, 1x5 - 2x4) = (-3, 6, -3).
    const Case cases[] = {
        {Vector3::right, Vector3::up, Vector3::forward},
        {Vector3::up, Vector3::forward, Vector3::right},
        {Vector3::forward, Vector3::right, Vector3::up},
        {Vector3::up, Vector3::right, Vector3::back},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const auto& c : cases) EXPECT_EQ(Vector3::cross(c.a, c.b), c.want);
}

TEST(Vector3Math, LengthsAndDirections) {
    Vector3 v{3, 4, 12};
    EXPECT_FLOAT_EQ(v.magnitude(), 13.0f);
    EXPECT_FLOAT_EQ(v.sqrMagnitude(), 169.0f);
    EXPECT_FLOAT_EQ(v.normalized().magnitude(), 1.0f);
    EXPECT_EQ(Vector3::zero.normalized(), Vector3::zero);
    // A length this small counts as zero and is not scaled up to 1.
    EXPECT_EQ(Vector3(1e-7f, 0, 0).normalized(), Vector3::zero);
    EXPECT_FLOAT_EQ(Vector3::distance({1, 1, 1}, {4, 5, 1}), 5.0f);
    EXPECT_FLOAT_EQ(Vector3::dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    EXPECT_NEAR(Vector3::angle(Vector3::right, {1, 1, 0}), 45.0f, 1e-4f);
    // No angle to a zero vector exists; the result must be 0 and not NaN.
    EXPECT_EQ(Vector3::angle(Vector3::zero, Vector3::up), 0.0f);
    EXPECT_EQ((Vector3{1, 2, 3} * 2.0f), (2.0f * Vector3{1, 2, 3}));
    EXPECT_EQ((Vector3{2, 4, 6} / 2.0f), (Vector3{1, 2, 3}));
    EXPECT_NE((Vector3{1, 2, 3}), (Vector3{1, 2, 3.0001f}));
}

TEST(Vector3Math, LerpAndMoveTowards) {
    Vector3 a{0, 0, 0}, b{10, -10, 4};
    EXPECT_EQ(Vector3::lerp(a, b, 0.5f), (Vector3{5, -5, 2}));
    EXPECT_EQ(Vector3::lerp(a, b, 2.0f), b);
    EXPECT_EQ(Vector3::lerp(a, b, -1.0f), a);
    EXPECT_EQ(Vector3::lerpUnclamped(a, b, 2.0f), (Vector3{20, -20, 8}));
    expectNear(Vector3::moveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    // The step of 3 is longer than the distance of 1, so the result stops on the target.
    EXPECT_EQ(Vector3::moveTowards({0, 0, 0}, {1, 0, 0}, 3), (Vector3{1, 0, 0}));
    EXPECT_EQ(Vector3::moveTowards(b, b, 0), b);
}

TEST(Vector3Math, SlerpTurnsTheDirectionAndScalesTheLength) {
    // 10 / sqrt(2): halfway through a quarter turn at length 10, x and z are equal.
    const float h = 7.0710678f;
    struct Case {
        Vector3 a, b;
        float t;
        Vector3 want;
    };
    // The angle and the length are blended separately. Lengths 1 and 3 give 2 halfway, and at 45
    // degrees each component is 2 / sqrt(2) = sqrt(2).
    const Case cases[] = {
        {{10, 0, 0}, {0, 0, 10}, 0.5f, {h, 0, h}},
        {{10, 0, 0}, {0, 0, 10}, 0.0f, {10, 0, 0}},
        {{10, 0, 0}, {0, 0, 10}, 1.0f, {0, 0, 10}},
        {{10, 0, 0}, {0, 0, 10}, 1.5f, {0, 0, 10}},                           // clamped
        {{10, 0, 0}, {0, 0, 10}, -0.5f, {10, 0, 0}},                          // clamped
        {{1, 0, 0}, {0, 3, 0}, 0.5f, {std::sqrt(2.0f), std::sqrt(2.0f), 0}},  // length 2 halfway
        {{2, 0, 0}, {4, 0, 0}, 0.5f, {3, 0, 0}},                              // same direction
        {{0, 0, 0}, {4, 0, 0}, 0.25f, {1, 0, 0}},                             // zero length: lerp
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t);
        expectNear(Vector3::slerp(c.a, c.b, c.t), c.want);
    }
    expectNear(Vector3::slerpUnclamped({10, 0, 0}, {0, 0, 10}, 2.0f), {-10, 0, 0});
}

TEST(Vector3Math, SlerpBetweenOppositeDirectionsStaysOnTheSphere) {
    // Opposite directions leave the plane of the turn open, so only the length and the right angle
    // to the start are checked, not an exact vector.
    for (Vector3 a : {Vector3::right, Vector3::up, Vector3::forward, Vector3(1, 2, 3).normalized()}) {
        Vector3 mid = Vector3::slerp(a * 2.0f, -a * 2.0f, 0.5f);
        EXPECT_NEAR(mid.magnitude(), 2.0f, 1e-4f);
        EXPECT_NEAR(Vector3::dot(mid, a), 0.0f, 1e-4f);
    }
}

TEST(Vector2Math, BasicOperations) {
    EXPECT_EQ(Vector2::up + Vector2::right, Vector2::one);
    EXPECT_EQ(-Vector2::left, Vector2::right);
    EXPECT_FLOAT_EQ(Vector2(3, 4).magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(Vector2::dot({1, 2}, {3, 4}), 11.0f);
    EXPECT_EQ(Vector2::lerp({0, 0}, {2, 4}, 0.5f), Vector2(1, 2));
    EXPECT_TRUE(Vector2::approxEqual(Vector2::moveTowards({0, 0}, {0, 10}, 4), {0, 4}));
    EXPECT_EQ(Vector2::zero.normalized(), Vector2::zero);
    EXPECT_EQ(Vector2(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
}

TEST(Vector4Math, BasicOperations) {
    Vector4 v{1, 2, 2, 4};
    EXPECT_FLOAT_EQ(v.magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(Vector4::dot(v, Vector4::one), 9.0f);
    EXPECT_EQ(Vector4::lerp(Vector4::zero, v, 0.5f), Vector4(0.5f, 1, 1, 2));
    EXPECT_EQ(Vector3(Vector4(Vector3(1, 2, 3), 9)), Vector3(1, 2, 3));
}
