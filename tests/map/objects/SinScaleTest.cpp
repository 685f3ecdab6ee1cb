/*
 * Steps one engine through five uneven frames and checks that the object's size follows 2 * (1 +
 * sin t) of the engine's time.
 */
#include "map/objects/SinScale.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

TEST(SinScale, FromNothingToTwiceItsSizeEveryTwoPiSeconds) {
    engine::Engine eng;
    engine::GameObject* o = eng.createObject("pulse");
    o->transform().localScale = {2.f, 2.f, 2.f};
    o->addComponent<SinScale>();
    const float pi = std::numbers::pi_v<float>;
    // Engine time at each frame: pi/2, pi, 3pi/2, 2pi, then a whole period later.
    struct Case {
        float dt, want;
    };
    const Case cases[] = {
        {pi / 2.f, 4.f}, {pi / 2.f, 2.f}, {pi / 2.f, 0.f}, {pi / 2.f, 2.f}, {2.f * pi + pi / 2.f, 4.f}};
    // Each dt adds to the same engine's time, so a row holds only after the rows before it.
    for (const auto& c : cases) {
        eng.step(c.dt);
        SCOPED_TRACE(eng.time());
        EXPECT_NEAR(o->transform().localScale.y, c.want, 1e-3f);
    }
}
