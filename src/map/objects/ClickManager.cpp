/*
 * Casts a ray from the main camera through the mouse position on a press and plays the collected
 * effects where it hits.
 */
#include "map/objects/ClickManager.h"

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/VisualEffect.h"
#include "engine/physics/Physics.h"

void ClickManager::start() {
    visualEffects.clear();
    // Collected once, so effects added below the object later get no click event.
    if (VFXPrefab) visualEffects = VFXPrefab->getComponentsInChildren<engine::VisualEffect>(true);
}

void ClickManager::update(float) {
    if (!engine().input().anyKeyDown() || !VFXPrefab) return;
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    const auto hit = engine::Physics::raycast(camera->screenPointToRay(engine().input().mousePosition()));
    // A miss leaves the effect object where it was.
    if (!hit) return;
    VFXPrefab->transform().setPosition(hit->point);
    for (engine::VisualEffect* effect : visualEffects) effect->sendEvent(CLICK_EVENT);
}
