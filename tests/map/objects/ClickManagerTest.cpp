/*
 * Drives one mouse press through the engine's input, camera and ground collider, and checks that
 * the effect object moves to the point hit and that its child effect gets one click event per
 * press, however long the button is held.
 */
#include "map/objects/ClickManager.h"

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/VisualEffect.h"
#include "engine/physics/PlaneCollider.h"

using engine::Vector3;

TEST(ClickManager, MovesItsEffectsToTheClickedPointAndSendsClick) {
    engine::Engine eng;
    eng.app().screenWidth = 800;
    eng.app().screenHeight = 600;
    engine::GameObject* cameraObject = eng.createObject("camera");
    cameraObject->setTag(engine::Camera::MAIN_CAMERA_TAG);
    cameraObject->transform().localPosition = {0.f, 10.f, 0.f};
    // The view runs straight down, parallel to the usual up vector, so forward serves as up to
    // keep the rotation defined.
    cameraObject->transform().lookAt({0.f, 0.f, 0.f}, Vector3::forward);
    cameraObject->addComponent<engine::Camera>();
    eng.createObject("ground")->addComponent<engine::PlaneCollider>();
    engine::GameObject* vfx = eng.createObject("vfx");
    // Starts away from the origin, so that ending at zero proves the move.
    vfx->transform().localPosition = {5.f, 5.f, 5.f};
    auto* effect = eng.createObject("spark", vfx)->addComponent<engine::VisualEffect>();
    auto* clicks = eng.createObject("clicks")->addComponent<ClickManager>();
    clicks->VFXPrefab = vfx;
    eng.step(0.f);
    EXPECT_EQ(effect->countOf(ClickManager::CLICK_EVENT), 0u);

    eng.input().mouseMove({400.f, 300.f});  // the middle of the screen, straight down onto the ground
    eng.input().mouseButton(0, true);
    eng.step(0.f);
    EXPECT_EQ(effect->countOf(ClickManager::CLICK_EVENT), 1u);
    EXPECT_TRUE(Vector3::approxEqual(vfx->transform().position(), Vector3::zero, 1e-3f));
    eng.step(0.f);  // held, not pressed again
    EXPECT_EQ(effect->countOf(ClickManager::CLICK_EVENT), 1u);
}
