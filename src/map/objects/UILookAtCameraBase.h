#pragma once

#include <functional>

#include "engine/Component.h"

class CameraController;

// A label on the map that faces the camera and grows with its distance, so that it reads the same
// at every zoom. The subclasses decide when it is brought up to date.
class UILookAtCameraBase : public engine::Component {
public:
    // The campaign view's camera rig; installed by the layer that holds the campaign.
    static inline std::function<CameraController*()> campaignCameraController;

    using engine::Component::update;
    // Scale from the distance to the camera over y and z; rotation the camera's pitch alone.
    void update();

    float scaleFactor = 0.004f;
    float offset = 0.3f;
    float lastDistance = -1.f;

private:
    static CameraController* currentCameraController();
};

// Faces the camera every frame, after every other per-frame step.
class UILookAtCameraAlwaysOn final : public UILookAtCameraBase {
public:
    void lateUpdate(float dt) override;
};

// Faces the camera only when a camera is about to draw it.
class UILookAtCameraCulled final : public UILookAtCameraBase {
public:
    void onEnable() override;
    void onDisable() override;
    void onWillRenderObject() override;
};
