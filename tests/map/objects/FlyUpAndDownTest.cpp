/*
 * Steps one bobbing object through uneven frames and checks its offset, direction and height after
 * each.
 */
#include "map/objects/FlyUpAndDown.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

TEST(FlyUpAndDown, StopsExactlyAtTheEndsAndTurnsThere) {
    engine::Engine eng;
    engine::GameObject* o = eng.createObject("bird");
    o->transform().localPosition = {0.f, 10.f, 0.f};
    auto* fly = o->addComponent<FlyUpAndDown>();
    // speed 4: 1 s goes up 4, the next 1 s would overshoot 6 and stops there, then it comes down.
    struct Case {
        float dt, offset, dir;
    };
    // The cases build on each other, so their order matters: from 4 on the way down, 5 s would
    // move 20 but ends at 0, and 0.25 s then climbs 1.
    const Case cases[] = {
        {1.f, 4.f, 1.f}, {1.f, 6.f, -1.f}, {0.5f, 4.f, -1.f}, {5.f, 0.f, 1.f}, {0.25f, 1.f, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        eng.step(c.dt);
        EXPECT_EQ(fly->currOffset, c.offset);
        EXPECT_EQ(fly->dir, c.dir);
        EXPECT_FLOAT_EQ(o->transform().localPosition.y, 10.f + c.offset);
    }
}
