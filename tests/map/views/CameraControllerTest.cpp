/*
 * Checks the camera's arithmetic: what it looks at, what it counts as in view, and how far input
 * and transitions move it per frame. The controller sits on a rig that pans over the ground, while
 * a pitched child camera slides along its own axis to zoom. Input goes in as speeds, and focusOn
 * and moveTo set targets; both take effect through engine steps, except for jumps and instant
 * moves, which apply at once. Expected positions are worked out from the step length, so changing
 * it changes the numbers.
 */
#include "map/views/CameraController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace {

using engine::Vector3;
using Mode = CameraController::TransitionMode;

// In seconds. Ten frames make one second, on which the frame counts and expected distances below
// rely.
constexpr float DT = 0.1f;

// A controller on a parent object with the camera as its child. The position read by pos is the
// rig's, so zooming, which moves the child, does not show in it.
struct Rig {
    engine::Engine eng;
    engine::GameObject* rig = eng.createObject("CameraRig");
    engine::GameObject* cam = eng.createObject("cam", rig);
    CameraController* controller = rig->addComponent<CameraController>();

    Rig(Vector3 at, float pitch) {
        controller->cam = &cam->transform();
        cam->transform().setLocalEulerAngles({pitch, 0.0f, 0.0f});
        rig->transform().localPosition = at;
        // Bounds wide enough not to interfere; a test of the bounds narrows them itself.
        controller->minX = controller->minZ = -1000.0f;
        controller->maxX = controller->maxZ = 1000.0f;
    }
    Vector3 pos() const { return rig->transform().localPosition; }
    void frames(int n) {
        for (int k = 0; k < n; ++k) eng.step(DT);
    }
};

TEST(CameraController, LooksAtTheGroundInFrontOfTheRig) {
    Rig r({100.0f, 105.01f, 0.0f}, 45.0f);
    // The ground lies at 5.01, which is 100 below the rig. A ray pitched by 45 degrees goes as far
    // forward as it falls, so it lands at z = 100.
    const Vector3 f = r.controller->getFocusPoint();
    EXPECT_FLOAT_EQ(f.x, 100.0f);
    EXPECT_FLOAT_EQ(f.y, 5.01f);
    EXPECT_NEAR(f.z, 100.0f, 1e-4);
}

TEST(CameraController, ThePointsNearTheFocusAreInView) {
    Rig r({100.0f, 105.01f, 0.0f}, 45.0f);
    const Vector3 f = r.controller->getFocusPoint();
    // The two checks use different spheres: the view one has radius 240 around this point, 140
    // ahead of the focus, and the effect one has radius 150 around the focus itself. So a point
    // straight ahead stays in view up to 140 + 240 = 380 from the focus. The cases sit 0.1 to
    // either side of a rim.
    const Vector3 shifted = f + Vector3{0.0f, 0.0f, 140.0f};
    struct Case {
        const char* name;
        Vector3 point;
        bool effect;
        bool in;
    };
    const Case cases[] = {
        {"view, ahead, inside", shifted + Vector3{0.0f, 0.0f, 239.9f}, false, true},
        {"view, ahead, outside", shifted + Vector3{0.0f, 0.0f, 240.1f}, false, false},
        {"view, aside, inside", shifted + Vector3{-239.9f, 0.0f, 0.0f}, false, true},
        {"view, above, inside", shifted + Vector3{0.0f, 239.9f, 0.0f}, false, true},
        {"view, above, outside", shifted + Vector3{0.0f, 240.1f, 0.0f}, false, false},
        {"effect, behind, inside", f + Vector3{0.0f, 0.0f, -149.9f}, true, true},
        {"effect, behind, outside", f + Vector3{0.0f, 0.0f, -150.1f}, true, false},
        {"effect, above, outside", f + Vector3{0.0f, 150.1f, 0.0f}, true, false},
        // In the shifted view sphere but beyond the effect distance.
        {"effect, ahead, outside", f + Vector3{0.0f, 0.0f, 200.0f}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.controller->isInCameraFrustum(c.point, c.effect), c.in);
    }
}

TEST(CameraController, PanCoversMoreGroundZoomedOutAndEasesOut) {
    struct Case {
        float zoomFraction;
        float factor;
    };
    for (const Case c : {Case{0.0f, 450.0f}, Case{1.0f, 130.0f}}) {
        SCOPED_TRACE(c.zoomFraction);
        Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
        // Sets the zoom directly, without zoom input, so that only the pan is in motion.
        r.controller->actCamOffset = r.controller->maxCamOffset * c.zoomFraction;
        r.controller->setSpeed({1.0f, 0.0f});
        r.frames(1);
        // The first frame pans at full speed, before any easing: 450 * 0.1 = 45 units zoomed out,
        // 130 * 0.1 = 13 zoomed in.
        EXPECT_NEAR(r.pos().x, c.factor * DT, 1e-3);
        // With this step the speed falls to two thirds per frame. After 30 frames in all the rest
        // is far below the tolerance, and the sum is 0.1 * 1.5 / 0.5 = 0.3 times the factor, 135
        // or 39 units.
        r.frames(29);
        // The velocity falls by 1 + 5 dt each frame: the pan sums to factor dt (1 + 5 dt) / (5 dt).
        EXPECT_NEAR(r.pos().x, c.factor * 0.3f, 0.01f);
        EXPECT_FLOAT_EQ(r.pos().z, 0.0f);
    }
}

TEST(CameraController, ZoomInputMovesTheCameraAlongItsAxisWithinItsRange) {
    Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
    // Spreading two fingers gives a negative speed, which zooms in.
    r.controller->setZoomSpeed(-0.1f);
    r.frames(1);
    // A speed of 0.1 over 0.1 s gives 3 units, hence 300 units per second for a speed of 1.
    EXPECT_NEAR(r.controller->actCamOffset, 3.0f, 1e-4);
    const Vector3 camAt = r.cam->transform().localPosition;
    EXPECT_NEAR(camAt.magnitude(), 3.0f, 1e-4);
    EXPECT_NEAR(camAt.y, -3.0f * std::sqrt(0.5f), 1e-4);  // along the pitched forward axis
    // Far more than the range allows in one frame, so the offset must stop at the maximum, and at
    // 0 on the way back.
    r.controller->setZoomSpeed(-10.0f);
    r.frames(20);
    EXPECT_FLOAT_EQ(r.controller->actCamOffset, r.controller->maxCamOffset);
    r.controller->setZoomSpeed(10.0f);
    r.frames(20);
    EXPECT_FLOAT_EQ(r.controller->actCamOffset, 0.0f);
}

TEST(CameraController, SmoothFocusGlidesWhenNearAndJumpsWhenFar) {
    struct Case {
        float distance;
        bool jumps;
    };
    for (const Case c : {Case{600.0f, true}, Case{400.0f, false}}) {
        SCOPED_TRACE(c.distance);
        Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
        const Vector3 start = r.controller->getFocusPoint();
        // Moving the focus by a distance moves the rig by the same distance, which is why the
        // rig's x can be compared with it. The zoom 0.5 is a fraction of the maximum offset of 80,
        // hence the 40.
        r.controller->focusOn(start + Vector3{c.distance, 0.0f, 0.0f}, Mode::SMOOTH, 0.5f);
        // Read before any frame: a jump is complete when focusOn returns, a glide has not begun.
        EXPECT_EQ(r.pos().x == c.distance, c.jumps);
        EXPECT_EQ(r.controller->actCamOffset == 40.0f, c.jumps);
        // A glide covers 10 dt of the remaining way per frame.
        r.eng.step(0.02f);
        if (!c.jumps) {
            // 10 * 0.02 = 0.2 of the way, so 80 of the 400 units after this one frame.
            EXPECT_NEAR(r.pos().x, c.distance * 0.2f, 1e-2);
        }
        r.frames(60);
        EXPECT_NEAR(r.controller->getFocusPoint().x, start.x + c.distance, 0.01f);
        EXPECT_NEAR(r.controller->actCamOffset, 40.0f, 0.01f);
        // A glide stays in its transition after arriving; reaching the target does not clear the
        // flag.
        EXPECT_EQ(r.controller->isInSmoothTransition, !c.jumps);
        if (!c.jumps) {
            EXPECT_TRUE(r.controller->reachedTransitionTarget());
        }
        EXPECT_FLOAT_EQ(r.pos().y, 105.01f);
    }
}

TEST(CameraController, LinearFocusArrivesWithItsZoomAfterTheDistanceAtOneHexPerSecond) {
    Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
    // The 240 units take 100 frames of 0.1 s, so the rig covers 24 units per second. The zoom is
    // spread over the same time: it is still short of 80 at frame 99 and complete at frame 100.
    r.controller->focusOn(r.controller->getFocusPoint() + Vector3{0.0f, 0.0f, 240.0f}, Mode::LINEAR, 1.0f);
    r.frames(99);
    EXPECT_FALSE(r.controller->reachedTransitionTarget());
    EXPECT_LT(r.controller->actCamOffset, 80.0f);
    r.frames(1);
    EXPECT_TRUE(r.controller->reachedTransitionTarget());
    EXPECT_NEAR(r.pos().z, 240.0f, 0.01f);
    EXPECT_NEAR(r.controller->actCamOffset, 80.0f, 0.01f);
    // The transition holds the rig until input ends it.
    r.frames(5);
    EXPECT_TRUE(r.controller->isInLinearTransition);
    // Even a zero speed counts as input and ends the transition.
    r.controller->setSpeed({0.0f, 0.0f});
    EXPECT_FALSE(r.controller->isInLinearTransition);
}

TEST(CameraController, TransitionsStayInTheBoundsAndTheZoomRangeAndStillArrive) {
    for (Mode mode : {Mode::LINEAR, Mode::SMOOTH, Mode::INSTANT}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
        r.controller->maxX = 100.0f;
        r.controller->minZ = -50.0f;
        // The target lies outside the narrowed bounds on both axes, and the zoom fraction is above
        // 1. The rig must settle at x = 100 and z = -50, and has to count as arrived there, or a
        // caller waiting for the target would wait forever.
        r.controller->moveTo({300.0f, 0.0f, -200.0f}, mode, 1.5f);
        for (int k = 0; k < 300; ++k) {
            // The limits are checked after each frame, so a rig that overshot and came back would
            // fail as well.
            r.frames(1);
            ASSERT_LE(r.pos().x, 100.0f);
            ASSERT_GE(r.pos().z, -50.0f);
            ASSERT_LE(r.controller->actCamOffset, r.controller->maxCamOffset);
        }
        EXPECT_TRUE(r.controller->reachedTransitionTarget() || mode == Mode::INSTANT);
        EXPECT_FLOAT_EQ(r.pos().x, 100.0f);
        EXPECT_FLOAT_EQ(r.pos().z, -50.0f);
    }
}

TEST(CameraController, WithoutDirectInputOnlyTheGameMovesIt) {
    Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
    // Blocks the two speed setters but not focusOn, and focusOn does not switch input on again, as
    // the last check shows.
    r.controller->setDirectInputEnabled(false);
    r.controller->setSpeed({1.0f, 1.0f});
    r.controller->setZoomSpeed(-1.0f);
    r.frames(5);
    EXPECT_EQ(r.pos(), Vector3(0.0f, 105.01f, 0.0f));
    EXPECT_FLOAT_EQ(r.controller->actCamOffset, 0.0f);
    r.controller->focusOn({50.0f, 5.01f, 150.0f}, Mode::INSTANT, 0.25f);
    EXPECT_NEAR(r.controller->getFocusPoint().x, 50.0f, 1e-3);
    EXPECT_NEAR(r.controller->getFocusPoint().z, 150.0f, 1e-3);
    // A quarter of 80. The zoom slides the camera along its line of sight, so the focus point
    // stays where it was asked for.
    EXPECT_FLOAT_EQ(r.controller->actCamOffset, 20.0f);
    EXPECT_FALSE(r.controller->isDirectInputAllowed());
}

TEST(CameraController, DegenerateMovesGiveNumbers) {
    // A LINEAR move to where the rig stands sets the zoom at once.
    Rig r({10.0f, 105.01f, 20.0f}, 45.0f);
    // No distance means no travel time over which to spread the zoom, so it has to be applied in
    // the call. The y of the target is 0, yet the rig keeps its height.
    r.controller->moveTo({10.0f, 0.0f, 20.0f}, Mode::LINEAR, 0.5f);
    EXPECT_FLOAT_EQ(r.controller->actCamOffset, 40.0f);
    r.frames(3);
    EXPECT_EQ(r.pos(), Vector3(10.0f, 105.01f, 20.0f));
    EXPECT_FLOAT_EQ(r.controller->actCamOffset, 40.0f);
    EXPECT_TRUE(r.controller->reachedTransitionTarget());

    // Without a zoom range the zoom fraction is 0: full pan speed, and a kept zoom stays 0.
    Rig flat({0.0f, 105.01f, 0.0f}, 45.0f);
    // With a maximum of 0 the fraction would be 0 / 0, and the resulting NaN would spread into the
    // pan speed and the position.
    flat.controller->maxCamOffset = 0.0f;
    EXPECT_FLOAT_EQ(flat.controller->zoomFraction(), 0.0f);
    flat.controller->setSpeed({1.0f, 0.0f});
    flat.frames(1);
    EXPECT_NEAR(flat.pos().x, 45.0f, 1e-3);
    flat.controller->focusOn({0.0f, 5.01f, 300.0f}, Mode::LINEAR, -1.0f);
    flat.frames(3);
    // Tested with isnan because a NaN makes ordinary comparisons false without saying why.
    EXPECT_FALSE(std::isnan(flat.pos().z));
    EXPECT_FLOAT_EQ(flat.controller->actCamOffset, 0.0f);
}

}  // namespace
