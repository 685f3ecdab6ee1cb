#include "map/views/ViewManager.h"

#include "engine/GameObject.h"
#include "map/views/CameraController.h"

void ViewManager::enterView() {
    gameObject().setActive(true);
}

void ViewManager::leaveView() {
    gameObject().setActive(false);
    if (cameraController) cameraController->gameObject().setActive(true);
}
