#include "map/objects/UILookAtCameraBase.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Transform.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "map/InGameMap.h"
#include "map/views/ViewManager.h"

using engine::Quaternion;
using engine::Vector3;

CameraController* UILookAtCameraBase::currentCameraController() {
    if (InGameMap::S && InGameMap::S->ceo)
        if (ViewManager* view = InGameMap::S->ceo->getActiveView(); view && view->cameraController)
            return view->cameraController;
    return campaignCameraController ? campaignCameraController() : nullptr;
}

void UILookAtCameraBase::update() {
    CameraController* controller = currentCameraController();
    if (!controller || !controller->cam) return;
    const Vector3 label = transform().position();
    const Vector3 camera = controller->cam->position();
    // Sideways the camera pans along the map; only height and depth change how far the label reads.
    const float d = std::hypot(label.y - camera.y, label.z - camera.z);
    if (d != lastDistance) {
        transform().localScale = Vector3::one * (offset + d * scaleFactor);
        lastDistance = d;
    }
    transform().setRotation(Quaternion::euler(controller->cam->eulerAngles().x, 0.f, 0.f));
}

void UILookAtCameraAlwaysOn::lateUpdate(float) {
    update();
}

void UILookAtCameraCulled::onEnable() {
    engine().addRenderWatcher(this);
}

void UILookAtCameraCulled::onDisable() {
    engine().removeRenderWatcher(this);
}

void UILookAtCameraCulled::onWillRenderObject() {
    update();
}
