#include "map/objects/UnitContainer.h"

#include "core/geometry/Utils.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"

void UnitContainer::onSpawn() {
    animators = gameObject().getComponentsInChildren<engine::Animator>(true);
    standardScale = transform().localScale;
}

void UnitContainer::setSoftActive(bool active) {
    PlayerEntityContainer::setSoftActive(active);
    for (auto* r : gameObject().getComponentsInChildren<engine::MeshRenderer>(true)) r->setEnabled(active);
    for (auto* r : gameObject().getComponentsInChildren<engine::SpriteRenderer>(true)) r->setEnabled(active);
}

void UnitContainer::resetTransform() {
    PlayerEntityContainer::resetTransform();
    transform().localScale = standardScale;
}

void UnitContainer::overridePosRot(Int2D hex, engine::Quaternion rotation) {
    transform().localPosition = Utils::coordToVec(hex, 0.f);
    transform().localRotation = rotation;
}

void UnitContainer::changeAnimationInternal(int32_t newAnimState) {
    for (engine::Animator* a : animators) {
        if (a->hasParameter(animState)) a->setBool(animState, false);
        if (a->hasParameter(newAnimState)) a->setBool(newAnimState, true);
    }
}

void UnitContainer::playActionInternal(bool /*wasEntityThereInLastTick*/) {
    const EntityAction& action = *runningAction;
    if (action.aT != EntityAction::ActionType::MOVE || !action.c) return;
    queue<AnimPosRot>(ANIM_LENGTH_RUNNING, isRunning, transform().localPosition,
                      Utils::coordToVec(action.c->p, 0.f), transform().localRotation,
                      action.getEndRotation());
}
