/*
 * Pins down the conventions of Quaternion: which way positive angles turn, the order in which
 * Euler angles apply, and how products compose. Results are checked by rotating vectors or by
 * comparing rotations through the helpers below, which print both values on failure. Later tests
 * build their expected values with Quaternion::euler, so they rest on the first test, which checks
 * euler against plain axis vectors. Degenerate input such as zero vectors, opposite directions and
 * straight up or down gets its own cases.
 */
#include <gtest/gtest.h>

#include "engine/math/Quaternion.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Returns an AssertionResult instead of a bool, so a failed EXPECT_TRUE shows both vectors.
testing::AssertionResult sameVector(Vector3 got, Vector3 want, float eps = 1e-4f) {
    if (Vector3::approxEqual(got, want, eps)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

testing::AssertionResult sameRotation(Quaternion got, Quaternion want) {
    if (Quaternion::approxEqual(got, want, 1e-5f)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w << ") want (" << want.x
           << ", " << want.y << ", " << want.z << ", " << want.w << ")";
}

// Euler angles compared modulo 360.
testing::AssertionResult sameAngles(Vector3 got, Vector3 want, float eps = 1e-2f) {
    // The difference is also measured from the far side of the circle: 359.999 and 0.001 differ by
    // 359.998, which leaves 0.002 and passes.
    auto close = [eps](float a, float b) {
        float d = std::fmod(std::fabs(a - b), 360.0f);
        return d <= eps || 360.0f - d <= eps;
    };
    if (close(got.x, want.x) && close(got.y, want.y) && close(got.z, want.z))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

}  // namespace

TEST(QuaternionRotate, EulerTurnsAxesAndAppliesZThenXThenY) {
    struct Case {
        Vector3 euler, v, want;
    };
    // The single-axis rows fix the directions: positive yaw turns forward to right, positive pitch
    // tips forward down, and positive roll lifts right to up. The two-axis rows would give other
    // results if the turns were applied in another order.
    const Case cases[] = {
        {{0, 90, 0}, Vector3::forward, Vector3::right},
        {{0, -90, 0}, Vector3::forward, Vector3::left},
        {{90, 0, 0}, Vector3::forward, Vector3::down},
        {{-90, 0, 0}, Vector3::forward, Vector3::up},
        {{0, 0, 90}, Vector3::right, Vector3::up},
        {{0, 180, 0}, Vector3::right, Vector3::left},
        // Pitch before yaw: forward tips down, then the yaw leaves it pointing down.
        {{90, 90, 0}, Vector3::forward, Vector3::down},
        // Roll before yaw: right rolls up, then the yaw leaves it pointing up.
        {{0, 90, 90}, Vector3::right, Vector3::up},
        // Roll before pitch: up rolls to left, which the pitch leaves alone.
        {{90, 0, 90}, Vector3::up, Vector3::left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << " " << c.euler.y << " " << c.euler.z);
        EXPECT_TRUE(sameVector(Quaternion::euler(c.euler) * c.v, c.want));
    }
}

TEST(QuaternionRotate, CompositionAppliesTheRightOperandFirst) {
    Quaternion yaw = Quaternion::euler(0, 90, 0), pitch = Quaternion::euler(90, 0, 0);
    EXPECT_TRUE(sameVector((yaw * pitch) * Vector3::forward, yaw * (pitch * Vector3::forward)));
    // Yaw acts first and takes forward to right. The pitch then turns about that same axis and
    // changes nothing. With the operands applied the other way round, the result would point down.
    EXPECT_TRUE(sameVector((pitch * yaw) * Vector3::forward, Vector3::right));
    // Written as a product, the order reads from right to left: roll, then pitch, then yaw.
    EXPECT_TRUE(sameRotation(
        Quaternion::euler(30, 40, 50),
        Quaternion::euler(0, 40, 0) * Quaternion::euler(30, 0, 0) * Quaternion::euler(0, 0, 50)));
    EXPECT_EQ(Quaternion::identity * Vector3(1, 2, 3), Vector3(1, 2, 3));
}

TEST(QuaternionEuler, ReadsBackInZeroTo360) {
    struct Case {
        Vector3 in, want;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, 370, 0}, {0, 10, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{10, 200, 300}, {10, 200, 300}},
        {{89, 10, 20}, {89, 10, 20}},
        {{271, 10, 20}, {271, 10, 20}},
        {{0, 0, -0.001f}, {0, 0, 359.999f}},
        // Pitch beyond 90 is read back as the equivalent pitch below 90 with yaw and roll turned.
        {{120, 0, 0}, {60, 180, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.in.x << " " << c.in.y << " " << c.in.z);
        Vector3 got = Quaternion::euler(c.in).eulerAngles();
        EXPECT_TRUE(sameAngles(got, c.want));
        // sameAngles accepts values a full turn apart, such as -30 for 330, so the range from 0 up
        // to but not including 360 needs its own check.
        for (float a : {got.x, got.y, got.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
    }
}

TEST(QuaternionEuler, RoundTripsEveryRotationOnAGridIncludingStraightUpAndDown) {
    // 25 * 13 * 13 = 4225 rotations. The 15 degree steps in x land on 90 and -90, where yaw and
    // roll can no longer be told apart.
    for (int x = -180; x <= 180; x += 15)
        for (int y = -180; y <= 180; y += 30)
            for (int z = -180; z <= 180; z += 30) {
                Quaternion q = Quaternion::euler(x, y, z);
                // The rotations are compared, not the angles, because several sets of angles
                // describe the same rotation.
                Quaternion back = Quaternion::euler(q.eulerAngles());
                ASSERT_TRUE(sameRotation(back, q)) << x << " " << y << " " << z;
            }
    // Straight down: yaw and roll are one turn, read back entirely as yaw.
    EXPECT_TRUE(sameAngles(Quaternion::euler(90, 30, 20).eulerAngles(), {90, 10, 0}));
    // Looking straight up the two add instead: 30 + 20 = 50, and pitch -90 reads as 270.
    EXPECT_TRUE(sameAngles(Quaternion::euler(-90, 30, 20).eulerAngles(), {270, 50, 0}));
}

TEST(QuaternionAxisAngle, MatchesEulerAndNormalisesTheAxis) {
    struct Case {
        float deg;
        Vector3 axis, euler;
    };
    // An axis of length 5 must act like a unit axis, and -60 about down is the same as 60 about
    // up. A full turn is compared with no turn: half of 360 degrees has cosine -1, and q and -q
    // are the same rotation. A zero axis gives no rotation, whatever the angle.
    const Case cases[] = {
        {90, Vector3::up, {0, 90, 0}}, {45, Vector3::right, {45, 0, 0}}, {30, Vector3::forward, {0, 0, 30}},
        {90, {0, 5, 0}, {0, 90, 0}},   {-60, Vector3::down, {0, 60, 0}}, {360, Vector3::up, {0, 0, 0}},
        {0, Vector3::zero, {0, 0, 0}}, {90, Vector3::zero, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deg << " deg");
        EXPECT_TRUE(sameRotation(Quaternion::angleAxis(c.deg, c.axis), Quaternion::euler(c.euler)));
    }
    Vector3 axis = Vector3(1, 1, 1).normalized();
    // A third of a turn about the diagonal moves each axis onto the next: right to up, up to
    // forward, forward to right.
    EXPECT_TRUE(sameVector(Quaternion::angleAxis(120, axis) * Vector3::right, Vector3::up));
}

TEST(QuaternionLook, PointsForwardAndKeepsUpUpright) {
    struct Case {
        Vector3 forward;
        Vector3 euler;
    };
    const Case cases[] = {
        {Vector3::forward, {0, 0, 0}}, {Vector3::right, {0, 90, 0}}, {Vector3::back, {0, 180, 0}},
        {Vector3::left, {0, 270, 0}},  {{1, 0, 1}, {0, 45, 0}},      {{0, -1, 1}, {45, 0, 0}},
        {{0, 1, 1}, {-45, 0, 0}},      {{3, 0, 0}, {0, 90, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward.x << " " << c.forward.y << " " << c.forward.z);
        Quaternion q = Quaternion::lookRotation(c.forward);
        EXPECT_TRUE(sameRotation(q, Quaternion::euler(c.euler)));
        // The input may have any length, as in (3, 0, 0), but a rotated unit vector keeps length
        // 1, so it is compared with the normalised direction.
        EXPECT_TRUE(sameVector(q * Vector3::forward, c.forward.normalized()));
    }
    // A tilted direction: forward hits it, right stays level (no roll).
    Vector3 dir = Vector3(2, 3, -1).normalized();
    Quaternion q = Quaternion::lookRotation(dir);
    EXPECT_TRUE(sameVector(q * Vector3::forward, dir));
    EXPECT_NEAR((q * Vector3::right).y, 0.0f, 1e-5f);
    // Right would also be level if the result were upside down; this rules that out.
    EXPECT_GT((q * Vector3::up).y, 0.0f);
    // A custom up.
    EXPECT_TRUE(
        sameVector(Quaternion::lookRotation(Vector3::forward, Vector3::right) * Vector3::up, Vector3::right));
}

TEST(QuaternionLook, DegenerateInputs) {
    // A zero vector has no direction to look in, so exactly the identity is expected.
    EXPECT_EQ(Quaternion::lookRotation(Vector3::zero), Quaternion::identity);
    // Forward parallel to up still points forward where asked.
    EXPECT_TRUE(sameVector(Quaternion::lookRotation(Vector3::up) * Vector3::forward, Vector3::up));
    // Only the forward direction is checked, because an up vector parallel to it does not
    // determine the roll.
    EXPECT_TRUE(sameVector(Quaternion::lookRotation(Vector3::down) * Vector3::forward, Vector3::down));
}

TEST(QuaternionFromTo, TurnsOneDirectionOntoAnother) {
    struct Case {
        Vector3 from, to;
    };
    // For opposite directions the cross product is zero and gives no axis, so a perpendicular one
    // must be chosen. The last pair differs only in length and needs no turn.
    const Case cases[] = {
        {Vector3::right, Vector3::forward}, {Vector3::forward, Vector3::back},
        {Vector3::right, Vector3::left},    {Vector3::up, Vector3::down},
        {{1, 2, 3}, {-2, 0.5f, 1}},         {{0, 0, 5}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Quaternion q = Quaternion::fromToRotation(c.from, c.to);
        EXPECT_TRUE(sameVector(q * c.from.normalized(), c.to.normalized()));
    }
    // The loop would accept an extra twist about the target direction. An angle of exactly 45
    // degrees shows that the turn is the smallest one.
    EXPECT_NEAR(
        Quaternion::angle(Quaternion::identity, Quaternion::fromToRotation(Vector3::right, {1, 1, 0})), 45.0f,
        1e-3f);
}

TEST(QuaternionInterpolate, SlerpTakesTheShortestPath) {
    Quaternion a = Quaternion::identity, b = Quaternion::euler(0, 90, 0);
    struct Case {
        Quaternion from, to;
        float t;
        Quaternion want;
    };
    // A yaw of 270 is reached by going back 90, so halfway is -45, not 135. In the last row the
    // two rotations almost coincide; the sine of the angle between them is close to zero, and a
    // formula that divides by it would lose its precision.
    const Case cases[] = {
        {a, b, 0.5f, Quaternion::euler(0, 45, 0)},
        {a, b, 0.0f, a},
        {a, b, 1.0f, b},
        {a, b, 2.0f, b},  // clamped
        {a, Quaternion(-b.x, -b.y, -b.z, -b.w), 0.5f,
         Quaternion::euler(0, 45, 0)},                                          // same rotation, other sign
        {a, Quaternion::euler(0, 270, 0), 0.5f, Quaternion::euler(0, -45, 0)},  // the short way round
        {Quaternion::euler(10, 0, 0), Quaternion::euler(10.0001f, 0, 0), 0.5f,
         Quaternion::euler(10.00005f, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t);
        EXPECT_TRUE(sameRotation(Quaternion::slerp(c.from, c.to, c.t), c.want));
    }
    // Without clamping, a factor of 2 carries the 90 degree turn on to 180.
    EXPECT_TRUE(sameRotation(Quaternion::slerpUnclamped(a, b, 2.0f), Quaternion::euler(0, 180, 0)));
    // Halfway between two rotations, lerp and slerp agree by symmetry, so the same expected value
    // serves both.
    EXPECT_TRUE(sameRotation(Quaternion::lerp(a, b, 0.5f), Quaternion::euler(0, 45, 0)));
    EXPECT_TRUE(
        sameRotation(Quaternion::lerp(a, Quaternion::euler(0, 270, 0), 0.5f), Quaternion::euler(0, -45, 0)));
}

TEST(QuaternionInterpolate, AngleInverseAndRotateTowards) {
    Quaternion a = Quaternion::identity, b = Quaternion::euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::angle(a, b), 90.0f, 1e-3f);
    // The angle is measured the short way round, so 270 counts as 90.
    EXPECT_NEAR(Quaternion::angle(a, Quaternion::euler(0, 270, 0)), 90.0f, 1e-3f);
    // Exactly zero is asked for: a tiny rounding error in the dot product must not show up as a
    // small angle or as NaN.
    EXPECT_EQ(Quaternion::angle(b, b), 0.0f);

    Quaternion q = Quaternion::euler(20, 30, 40);
    EXPECT_TRUE(sameRotation(q * q.inverse(), Quaternion::identity));
    // Turning a vector and then applying the inverse brings it back, which also covers inverse()
    // on its own as the left operand.
    EXPECT_TRUE(sameVector(q.inverse() * (q * Vector3(1, 2, 3)), {1, 2, 3}));

    EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(a, b, 30), Quaternion::euler(0, 30, 0)));
    // A step of 120 is more than the 90 left, so the result stops at the target instead of passing
    // it.
    EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(a, b, 120), b));
    // Start and target are equal, so the step cannot be divided by the angle between them.
    EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(b, b, 10), b));
}
