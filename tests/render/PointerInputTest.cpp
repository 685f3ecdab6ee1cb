#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Input.h"
#include "engine/render/PointerInput.h"

using engine::Input;
using engine::TouchPhase;
using engine::render::PointerInput;

namespace {

// The touches of each frame, as the game reads them.
struct Frame {
    std::vector<engine::Touch> touches;
    float span() const {  // distance of the first two fingers
        return std::hypot(touches.at(1).position.x - touches.at(0).position.x,
                          touches.at(1).position.y - touches.at(0).position.y);
    }
};

Frame step(Input& in, PointerInput& p) {
    p.beforeFrame();
    in.beginFrame();
    return {in.allTouches()};
}

TEST(PointerInput, LeftButtonIsOneFingerAndAClickIsATap) {
    Input in;
    PointerInput p(in);
    p.mouseButton(0, true, {10.f, 20.f});
    Frame f = step(in, p);
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::BEGAN);
    EXPECT_EQ(f.touches[0].fingerId, 0);
    EXPECT_FALSE(in.getMouseButtonDown(0));  // else the UI would take the click twice
    p.mouseMove({30.f, 25.f});
    f = step(in, p);
    EXPECT_EQ(f.touches.at(0).phase, TouchPhase::MOVED);
    EXPECT_FLOAT_EQ(f.touches[0].deltaPosition.x, 20.f);
    p.mouseButton(0, false, {30.f, 25.f});
    f = step(in, p);
    EXPECT_EQ(f.touches.at(0).phase, TouchPhase::ENDED);
    EXPECT_TRUE(step(in, p).touches.empty());
    // A right press while the left one holds its finger starts no pinch.
    p.mouseButton(0, true, {1.f, 1.f});
    p.mouseButton(1, true, {1.f, 1.f});
    EXPECT_EQ(step(in, p).touches.size(), 1u);
}

TEST(PointerInput, WheelAndRightDragArePinches) {
    Input in;
    PointerInput p(in);
    p.wheel(2.f, {100.f, 100.f});
    Frame down = step(in, p), moved = step(in, p), up = step(in, p);
    ASSERT_EQ(down.touches.size(), 2u);
    EXPECT_EQ(down.touches[1].phase, TouchPhase::BEGAN);
    EXPECT_EQ(moved.touches.at(1).phase, TouchPhase::MOVED);
    EXPECT_GT(moved.span(), down.span());  // away from the user: fingers spread, zoom in
    EXPECT_EQ(up.touches.at(1).phase, TouchPhase::ENDED);
    EXPECT_TRUE(step(in, p).touches.empty());

    p.mouseButton(1, true, {100.f, 100.f});
    down = step(in, p);
    p.mouseMove({100.f, 60.f});  // dragging down pinches the fingers together
    moved = step(in, p);
    ASSERT_EQ(moved.touches.size(), 2u);
    EXPECT_LT(moved.span(), down.span());
    p.mouseButton(1, false, {100.f, 60.f});
    EXPECT_EQ(step(in, p).touches.at(0).phase, TouchPhase::ENDED);
}

TEST(PointerInput, EscapeIsTheBackKey) {
    Input in;
    PointerInput p(in);
    p.key(PointerInput::BACK_KEY, true);
    step(in, p);
    EXPECT_TRUE(in.getKeyDown("escape"));
}

}  // namespace
