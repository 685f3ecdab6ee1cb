/*
 * Checks scalar maths helpers and colour parsing against known values, with the weight on
 * boundaries: exact halves, wrap points, factors outside 0 to 1 and malformed text. Most tests are
 * plain tables or single calls with no shared state.
 */
#include <gtest/gtest.h>

#include "engine/math/Color.h"
#include "engine/math/Mathf.h"

using engine::Color;
using engine::Mathf;

TEST(Mathf, RoundsHalvesToEven) {
    struct Case {
        float in;
        int32_t want;
    };
    // Near a million a float can still hold .5 exactly, so 1000000.5 is a true tie and goes to the
    // even side. The last value is just under a half: adding 0.5 in float arithmetic would give 1,
    // so rounding by "add and floor" fails there.
    const Case cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {3.5f, 4},
        {-0.5f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {2.4f, 2},
        {2.6f, 3},
        {-2.6f, -3},
        {-2.4f, -2},
        {0.0f, 0},
        {1e6f + 0.5f, 1000000},
        {0.49999997f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Mathf::roundToInt(c.in), c.want);
        // A result of negative zero would pass too, because it compares equal to 0.
        EXPECT_EQ(Mathf::round(c.in), static_cast<float>(c.want));
    }
}

TEST(Mathf, AnglesAndWrapping) {
    struct Case {
        float current, target, want;
    };
    // The result is target minus current, wrapped to above -180 and up to 180. From 10 to 350 is
    // 340, which becomes -20; exactly 180 stays positive, while 181 becomes -179.
    const Case deltas[] = {
        {10, 350, -20}, {350, 10, 20},  {0, 180, 180}, {0, 181, -179},
        {720, 30, 30},  {-90, 90, 180}, {5, 5, 0},
    };
    for (const auto& c : deltas) EXPECT_FLOAT_EQ(Mathf::deltaAngle(c.current, c.target), c.want);

    // Negative input wraps upwards, unlike fmod, which would keep the sign.
    EXPECT_FLOAT_EQ(Mathf::repeat(-1, 360), 359);
    EXPECT_FLOAT_EQ(Mathf::repeat(725, 360), 5);
    // The length itself is outside the range and wraps to 0.
    EXPECT_FLOAT_EQ(Mathf::repeat(3, 3), 0);
    // With length 2 the pattern repeats every 4: 3 is on the way back, at 4 - 3 = 1.
    EXPECT_FLOAT_EQ(Mathf::pingPong(3, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::pingPong(5, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::pingPong(1.5f, 2), 1.5f);
}

TEST(Mathf, InterpolationAndClamping) {
    EXPECT_FLOAT_EQ(Mathf::clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::clamp(-5.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(Mathf::clamp(7, 1, 5), 5);
    EXPECT_FLOAT_EQ(Mathf::clamp01(1.2f), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::lerp(10, 20, 0.25f), 12.5f);
    EXPECT_FLOAT_EQ(Mathf::lerp(10, 20, 2), 20);
    EXPECT_FLOAT_EQ(Mathf::lerpUnclamped(10, 20, 2), 30);
    EXPECT_FLOAT_EQ(Mathf::inverseLerp(10, 20, 15), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::inverseLerp(10, 20, 25), 1.0f);
    // An empty range gives 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(Mathf::inverseLerp(10, 10, 25), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::moveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::moveTowards(0, -10, 3), -3);
    // The step is larger than the distance left, so it stops at the target.
    EXPECT_FLOAT_EQ(Mathf::moveTowards(0, 2, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::smoothStep(0, 10, 0.5f), 5);
    EXPECT_FLOAT_EQ(Mathf::smoothStep(0, 10, 0.25f), 1.5625f);
    EXPECT_FLOAT_EQ(Mathf::smoothStep(0, 10, 3), 10);
    EXPECT_TRUE(Mathf::approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(Mathf::approximately(0.0f, 0.0f));
    EXPECT_FALSE(Mathf::approximately(1.0f, 1.001f));
    // The tolerance shrinks near zero, so even a value around 1e-40 counts as different from 0.
    EXPECT_FALSE(Mathf::approximately(0.0f, 1e-30f * 1e-14f + 1e-40f));
}

TEST(MathColor, ParsesHexAndRejectsEverythingElse) {
    struct Case {
        const char* text;
        std::optional<Color> want;
    };
    // Six or eight hex digits must follow the '#', and alpha is full when left out. "#FF 000" has
    // a valid length, so only the check of each digit can reject it.
    const Case cases[] = {
        {"#FF0000", Color::red},
        {"#00ff00", Color::green},
        {"#0000FFFF", Color::blue},
        {"#FFFFFF00", Color::white.withAlpha(0)},
        {"#80808080", Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f)},
        {"FF0000", std::nullopt},
        {"#FF00", std::nullopt},
        {"#FF00000", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#FF 000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = Color::parseHex(c.text);
        // A fatal check, because both optionals are dereferenced below when a colour was parsed.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_TRUE(Color::approxEqual(*got, *c.want));
        }
    }
}

TEST(MathColor, Lerp) {
    EXPECT_TRUE(Color::approxEqual(Color::lerp(Color::black, Color::white, 0.5f), {0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(Color::lerp(Color::black, Color::white, 3), Color::white);
    EXPECT_EQ(Color::lerp(Color::clear, Color::red, 0), Color::clear);
}
