/*
 * Turns an object either step by step from the frame time or, when synced, straight from the scene
 * clock.
 */
#include "map/objects/RotatingObject.h"

#include "engine/Engine.h"
#include "engine/Transform.h"

using engine::Quaternion;

void RotatingObject::awake() {
    baseRotation = transform().rotation();
}

void RotatingObject::onEnable() {
    // Avoids showing an outdated angle until the next update.
    if (syncedRotation) applySynced();
}

void RotatingObject::update(float dt) {
    if (syncedRotation) {
        applySynced();
        return;
    }
    transform().localRotation =
        transform().localRotation * Quaternion::euler(speedX * dt, speedY * dt, speedZ * dt);
}

void RotatingObject::applySynced() {
    const float t = engine().timeSinceLevelLoad();
    // Computed afresh from the base, so no error builds up: 150 degrees per s after 2 s gives 300.
    transform().setRotation(baseRotation * Quaternion::euler(t * speedX, t * speedY, t * speedZ));
}
