#include "engine/math/Gradient.h"

#include <gtest/gtest.h>

using engine::Color;
using engine::Gradient;

TEST(Gradient, BlendsBetweenKeysAndHoldsOutside) {
    // Red to green with a key for yellow in the middle given out of order; alpha fades out after 0.5.
    const Gradient g({{Color::green, 1.f}, {Color::red, 0.f}, {{1.f, 1.f, 0.f}, 0.5f}},
                     {{1.f, 0.5f}, {0.f, 1.f}});
    struct Case {
        float t;
        Color want;
    };
    const Case cases[] = {
        {-1.f, Color::red},
        {0.f, Color::red},
        {0.25f, {1.f, 0.5f, 0.f, 1.f}},
        {0.5f, {1.f, 1.f, 0.f, 1.f}},
        {0.75f, {0.5f, 1.f, 0.f, 0.5f}},
        {1.f, {0.f, 1.f, 0.f, 0.f}},
        {3.f, {0.f, 1.f, 0.f, 0.f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(Color::approxEqual(g.evaluate(c.t), c.want));
    }
    EXPECT_EQ(Gradient().evaluate(0.3f), Color::white);
}
