/*
 * Drives a ZoomingBackground with simulated engine time and checks that its zoom rises and falls
 * linearly between 1 and 1.2, with the object's x and z scale equal to it.
 */
#include "core/ui/ZoomingBackground.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"

TEST(ZoomingBackground, BreathesBetweenOneAndTheMaximum) {
    engine::Engine eng;
    auto* bg = eng.createObject("Background")->addComponent<ZoomingBackground>();
    struct Step {
        float seconds;
        float zoom;
    };
    // 0.01 per second: 1.2 after 20 s, then back down to 1 after 20 s more, then up again.
    const Step steps[] = {{10.f, 1.1f}, {10.f, 1.2f}, {5.f, 1.15f}, {15.f, 1.f}, {5.f, 1.05f}};
    eng.frame();
    for (const Step& s : steps) {
        for (int i = 0; i < static_cast<int>(s.seconds * 10); ++i) eng.step(0.1f);
        SCOPED_TRACE(s.zoom);
        // At 0.01 per second the tolerance equals 0.2 s, two steps.
        EXPECT_NEAR(bg->currentBackgroundZoom, s.zoom, 0.002f);
        EXPECT_FLOAT_EQ(bg->transform().localScale.x, bg->currentBackgroundZoom);
        EXPECT_FLOAT_EQ(bg->transform().localScale.z, bg->currentBackgroundZoom);
    }
}
