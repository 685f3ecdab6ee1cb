#include "map/objects/UILookAtCameraBase.h"

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "map/views/CameraController.h"

namespace {

// A camera rig (disabled, so it stays put) whose cam the labels read, looking along +z pitched 30
// degrees down, with the label 100 above and 100 in front of it and 40 to the side.
struct LabelScene {
    engine::Engine eng;
    CameraController* rig = nullptr;
    engine::GameObject* label = eng.createObject("label");
    LabelScene() {
        rig = eng.createObject("rig")->addComponent<CameraController>();
        rig->setEnabled(false);
        engine::GameObject* cam = eng.createObject("cam");
        cam->transform().setEulerAngles({30.f, 0.f, 0.f});
        rig->cam = &cam->transform();
        UILookAtCameraBase::campaignCameraController = [this] { return rig; };
        label->transform().localPosition = {40.f, 100.f, 100.f};
    }
    ~LabelScene() { UILookAtCameraBase::campaignCameraController = nullptr; }
};

}  // namespace

TEST(UILookAtCameraBase, ScaleFromHeightAndDepthAndThePitchAlone) {
    LabelScene s;
    s.label->addComponent<UILookAtCameraAlwaysOn>();
    s.eng.step(0.1f);
    EXPECT_NEAR(s.label->transform().localScale.x, 0.866f, 1e-3f);
    EXPECT_NEAR(s.label->transform().localScale.z, 0.866f, 1e-3f);
    const engine::Vector3 e = s.label->transform().eulerAngles();
    EXPECT_NEAR(e.x, 30.f, 1e-3f);
    EXPECT_NEAR(e.y, 0.f, 1e-3f);
    EXPECT_NEAR(e.z, 0.f, 1e-3f);
}

TEST(UILookAtCameraCulled, OnlyWhileACameraSeesIt) {
    LabelScene s;
    s.label->addComponent<engine::SpriteRenderer>();
    auto* look = s.label->addComponent<UILookAtCameraCulled>();
    engine::GameObject* eye = s.eng.createObject("eye");
    auto* camera = eye->addComponent<engine::Camera>();
    // Looking away from the label: never drawn, never scaled.
    eye->transform().setEulerAngles({0.f, 180.f, 0.f});
    s.eng.step(0.1f);
    EXPECT_EQ(look->lastDistance, -1.f);
    // Looking at it from below: brought up to date.
    eye->transform().setRotation(engine::Quaternion::lookRotation({40.f, 100.f, 100.f}));
    s.eng.step(0.1f);
    EXPECT_NEAR(s.label->transform().localScale.x, 0.866f, 1e-3f);
    // Without a camera it stays as it was even when it moves.
    camera->setEnabled(false);
    s.label->transform().localPosition = {0.f, 0.f, 0.f};
    s.eng.step(0.1f);
    EXPECT_NEAR(s.label->transform().localScale.x, 0.866f, 1e-3f);
}
