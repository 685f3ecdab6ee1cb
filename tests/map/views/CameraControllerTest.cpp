#include "map/views/CameraController.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace {

using engine::Vector3;

struct Rig {
    engine::Engine eng;
    engine::GameObject* rig = eng.createObject("CameraRig");
    engine::GameObject* cam = eng.createObject("cam", rig);
    CameraController* controller = rig->addComponent<CameraController>();

    Rig(Vector3 at, float pitch) {
        controller->cam = &cam->transform();
        cam->transform().setLocalEulerAngles({pitch, 0.0f, 0.0f});
        rig->transform().localPosition = at;
        controller->minX = controller->minZ = -1000.0f;
        controller->maxX = controller->maxZ = 1000.0f;
    }
};

TEST(CameraController, LooksAtTheGroundInFrontOfTheRig) {
    Rig r({100.0f, 105.01f, 0.0f}, 45.0f);
    const Vector3 f = r.controller->getFocusPoint();
    EXPECT_FLOAT_EQ(f.x, 100.0f);
    EXPECT_FLOAT_EQ(f.y, 5.01f);
    EXPECT_NEAR(f.z, 100.0f, 1e-4);
}

TEST(CameraController, ThePointsNearTheFocusAreInView) {
    Rig r({100.0f, 105.01f, 0.0f}, 45.0f);
    struct Case {
        float z;
        bool inView;         // within 240 of the focus moved 140 towards +z
        bool inEffectRange;  // or within 150 of the focus itself
    };
    const Case cases[] = {
        {-49.0f, false, true},  {-51.0f, false, false}, {479.0f, true, true},
        {481.0f, false, false}, {100.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        const Vector3 p{100.0f, 5.01f, c.z};
        EXPECT_EQ(r.controller->isInCameraFrustum(p, false), c.inView);
        EXPECT_EQ(r.controller->isInCameraFrustum(p, true), c.inEffectRange);
    }
    // Height counts: straight above the focus by more than 240 is out of view.
    EXPECT_FALSE(r.controller->isInCameraFrustum({100.0f, 5.01f + 250.0f, 240.0f}, false));
}

TEST(CameraController, FocusOnPutsThePointUnderTheCameraAndStopsIt) {
    for (auto mode : {CameraController::TransitionMode::INSTANT, CameraController::TransitionMode::LINEAR,
                      CameraController::TransitionMode::SMOOTH}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
        r.controller->setSpeed(1.0f, 1.0f);
        r.controller->focusOn({300.0f, 5.01f, 400.0f}, mode, -1.0f);
        for (int k = 0; k < 60; ++k) r.eng.step(0.02f);
        const Vector3 f = r.controller->getFocusPoint();
        EXPECT_NEAR(f.x, 300.0f, 1e-3);
        EXPECT_NEAR(f.z, 400.0f, 1e-3);
        EXPECT_FLOAT_EQ(r.rig->transform().localPosition.y, 105.01f);
    }
}

TEST(CameraController, PansWithinItsBoundsAndStops) {
    Rig r({0.0f, 105.01f, 0.0f}, 45.0f);
    r.controller->maxX = 50.0f;
    r.controller->setSpeed(1.0f, 0.0f);
    for (int k = 0; k < 30; ++k) r.eng.step(0.02f);
    EXPECT_FLOAT_EQ(r.rig->transform().localPosition.x, 50.0f);
    r.controller->maxX = 1000.0f;
    r.controller->stop();
    r.eng.step(0.02f);
    EXPECT_FLOAT_EQ(r.rig->transform().localPosition.x, 50.0f);
    // Without direct input the speeds are ignored.
    r.controller->directInputEnabled = false;
    r.controller->setSpeed(1.0f, 0.0f);
    r.controller->setZoomSpeed(1.0f);
    r.eng.step(0.02f);
    EXPECT_FLOAT_EQ(r.rig->transform().localPosition.x, 50.0f);
    EXPECT_FLOAT_EQ(r.rig->transform().localPosition.y, 105.01f);
}

}  // namespace
