/*
 * Runs the animation queue of an entity's scene object, along with the sounds, popup numbers and
 * other objects that belong to it. playAction lets the subclass queue parts for an action and sums
 * their lengths; update then steps through them, firing timed actions and moving the transform. At
 * the end the container either goes back through the context or returns to idle and refreshes its
 * visuals. Timed actions may reset the container while it is being updated, so update holds its
 * own reference to the part it is working on. resetAll prepares the container for the entity
 * linked to it.
 */
#include "map/objects/EntityContainer.h"

#include <limits>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "map/objects/PopupText.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"
#include "world/model/Entity.h"
#include "world/model/MapEntity.h"
#include "world/model/PlayerEntity.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// ---- parts

EntityContainer::AnimPart& EntityContainer::AnimPart::addTimedAction(TimedAction action, float triggerTime) {
    // A trigger past the end is moved to the end: in a part of 0.72 s, a trigger at 1 s becomes
    // 0.72 s and is run by finish.
    if (triggerTime > length) {
        Utils::printWarning("BOUNCY BOUNCY BOUNCY");
        triggerTime = length;
    }
    if (!timedActions) timedActions.emplace();
    timedActions->add(triggerTime, std::move(action));
    return *this;
}

void EntityContainer::AnimPart::runDue(float timePassed, bool inclusive) {
    // One at a time from the front: an action may add to the list or reset the container.
    while (timedActions && !timedActions->empty()) {
        const float at = timedActions->front().first;
        // During a part an action due exactly now waits for the next call; finish passes
        // inclusive, so one at the very end still runs.
        if (inclusive ? !(at <= timePassed) : !(at < timePassed)) break;
        // Removed from the list before it is called, so an action that leads back here cannot run
        // twice.
        TimedAction action = timedActions->popFront().second;
        if (action) action();
    }
}

void EntityContainer::AnimPart::update(Transform& transform, float timePassed) {
    runDue(timePassed, false);
    updateAnim(transform, timePassed);
}

void EntityContainer::AnimPart::finish(Transform& transform) {
    // Every pending action lies at the end or before it, so at the end all of them are due.
    runDue(std::numeric_limits<float>::infinity(), true);
    // Sets the pose for the full length, so the end pose does not depend on where the last frame
    // fell.
    updateAnim(transform, length);
}

float EntityContainer::AnimPart::progress(float t) const {
    // Avoids dividing by zero; a part without length stays at its start pose.
    if (length == 0.f) return 0.f;
    const float p = t / length;
    return p < 0.f ? 0.f : (p > 1.f ? 1.f : p);
}

void EntityContainer::AnimRot::updateAnim(Transform& transform, float t) {
    transform.setRotation(Quaternion::slerp(startQ, endQ, progress(t)));
}

void EntityContainer::AnimPosRot::updateAnim(Transform& transform, float t) {
    const float p = progress(t);
    transform.localPosition = Vector3::slerp(start, end, p);
    // Capped at 1, so with a factor above 1 the turn is complete before the movement and then
    // holds.
    transform.localRotation = Quaternion::slerp(startQ, endQ, std::min(1.f, ROTATION_SPEED_FACTOR * p));
}

void EntityContainer::AnimPosRotScale::updateAnim(Transform& transform, float t) {
    const float p = progress(t);
    transform.localPosition = Vector3::slerp(start, end, p);
    transform.localRotation = Quaternion::slerp(startQ, endQ, std::min(1.f, ROTATION_SPEED_FACTOR * p));
    transform.localScale = Vector3::slerp(startScale, endScale, p);
}

const std::vector<const char*>& EntityContainer::animationStateNames() {
    static const std::vector<const char*> names = {
        "isCrouching",    "isBombarded", "isBombarding",   "isFighting", "isRunning",    "isDying",
        "isSurrendering", "isIdle",      "isCitybuilding", "isSpawning", "isCollecting", "isHealing"};
    return names;
}

// ---- lifecycle

void EntityContainer::setSoftActive(bool active) {
    setEnabled(active);
    if (active) return;
    if (attachedUI) attachedUI->setActive(false);
    resetAnim(false);
}

void EntityContainer::resetAll(bool anon) {
    anonymous = anon;
    if (attachedUI) attachedUI->setActive(!anonymous);
    // Cleared so that a reused container does not hand itself back because of an earlier action.
    destroyAfterAnimation = false;
    resetAnim(false);
    // Comes after the queue is dropped, so the entity's own position and rotation replace whatever
    // pose the last part left.
    resetTransform();
}

void EntityContainer::resetTransform() {
    if (!entity) return;
    transform().localPosition = entity->getPosition();
    transform().localRotation = entity->getRotation();
}

// ---- animation

void EntityContainer::playAction(std::shared_ptr<EntityAction> action, bool wasEntityThereInLastTick,
                                 bool overrideDestroy) {
    if (!currentAnimParts.empty())
        MyTaskManager::reportException(std::logic_error("unit was already in some animaiton!!!!"));
    runningAction = std::move(action);
    // Needs runningAction, and may set destroyAfterAnimation itself; overrideDestroy below can
    // only add to that, not cancel it.
    playActionInternal(wasEntityThereInLastTick);
    // -1 means no part has started; the next update starts part 0.
    currentAnimPartIndex = -1;
    if (overrideDestroy) destroyAfterAnimation = true;
    animTimeSet = 0.f;
    for (const auto& part : currentAnimParts) animTimeSet += part->length;
    currentTimeOffset = 0.f;
    animTimeLeft = animTimeSet;
    // Without parts update returns at once and would never reach the hand-back, so it happens
    // here.
    if (currentAnimParts.empty() && destroyAfterAnimation) handBack();
}

void EntityContainer::handBack() {
    if (context && entity) context->freeEntityContainer(*entity);
}

void EntityContainer::update(float dt) {
    if (currentAnimParts.empty()) return;
    animTimeLeft -= dt;
    const float elapsed = animTimeSet - animTimeLeft - currentTimeOffset;
    const auto count = static_cast<int32_t>(currentAnimParts.size());
    if (currentAnimPartIndex != -1 && currentAnimPartIndex < count) {
        // A copy of the pointer, because a timed action may clear the queue while this part is
        // still executing.
        const std::shared_ptr<AnimPart> running = currentAnimParts[static_cast<size_t>(currentAnimPartIndex)];
        if (elapsed < running->length) {
            running->update(transform(), elapsed);
            return;
        }
    }
    // One part boundary per frame: after a long frame the next part starts with the surplus elapsed.
    const int32_t previous = currentAnimPartIndex;
    ++currentAnimPartIndex;
    if (currentAnimPartIndex >= count) {
        const std::shared_ptr<AnimPart> last = currentAnimParts.back();
        last->finish(transform());
        if (destroyAfterAnimation) {
            handBack();
        } else {
            // Dependent objects are kept here, so a popup number may outlast the animation that
            // spawned it.
            resetAnim(true);
            updateVisuals();
        }
        return;
    }
    if (previous != -1) {
        const std::shared_ptr<AnimPart> done = currentAnimParts[static_cast<size_t>(previous)];
        done->finish(transform());
        currentTimeOffset += done->length;
        // An action of the finished part may have reset the queue.
        if (currentAnimParts.size() != static_cast<size_t>(count)) return;
    }
    const std::shared_ptr<AnimPart> next = currentAnimParts[static_cast<size_t>(currentAnimPartIndex)];
    // The index already points at the new part, so a sound started by the state change is capped
    // at the length of that part.
    changeAnimation(next->meshAnim);
    next->update(transform(), animTimeSet - animTimeLeft - currentTimeOffset);
}

void EntityContainer::resetAnim(bool keepDependendObjects) {
    if (!keepDependendObjects) {
        for (const auto& object : dependendObjects)
            if (GameObject* live = object.get()) engine().destroy(live);
        dependendObjects.clear();
    }
    if (!runningAction) return;
    // Happens while the action and its parts are still set, so changeAnimationInternal can still
    // read them.
    changeAnimation(isIdle);
    runningAction.reset();
    animTimeSet = currentTimeOffset = animTimeLeft = 0.f;
    currentAnimPartIndex = -1;
    currentAnimParts.clear();
}

// Consecutive parts with the same state do not trigger it again. animState is stored last, so the
// subclass still sees the old state during the call.
void EntityContainer::changeAnimation(int32_t newAnimState) {
    if (newAnimState == animState) return;
    changeAnimationInternal(newAnimState);
    animState = newAnimState;
}

std::string EntityContainer::describe() const {
    if (!enabled() || !entity) return {};
    std::string kind = "RUINE", level;
    if (const auto* player = dynamic_cast<const PlayerEntity*>(entity)) {
        kind = enumName(player->t);
        level = " lvl " + std::to_string(player->l);
    }
    std::string state = "?";
    const auto& names = animationStateNames();
    // States are held as hashes, so the name is found by hashing the known names; a state outside
    // the list stays "?".
    for (const char* name : names)
        if (engine::Animator::stringToHash(name) == animState) state = name;
    return "entity " + kind + " " + std::to_string(entity->i) + level + " at " + entity->p.toText() + " " +
           state + (anonymous ? " anonymous" : "");
}

// ---- what the parts spawn

void EntityContainer::spawnPopupText(EntityAction::ActionType type, float amount,
                                     std::optional<GlobalResource> globalResource,
                                     std::optional<LocalResource> localResource) {
    // A zero amount or an entity outside the camera's view produces no number.
    if (amount == 0.f || !isInCameraVision(false)) return;
    if (!G::S || !G::S->uiStorage) return;
    // Created beside the entity, not below it, so it does not move along with it. For that reason
    // it is registered as dependent, which lets resetAnim(false) remove it.
    GameObject* number = engine().instantiate(G::S->uiStorage->popupText, gameObject().parent());
    if (!number) return;
    number->transform().setPosition(transform().position() + Vector3{0.f, 5.f, 5.f});
    number->transform().setRotation(Quaternion::identity);
    if (auto* popup = number->getComponent<PopupText>())
        popup->show(type, amount, globalResource, localResource);
    registerAsDependentObject(number);
}

// Out of view nothing changes, and a sound already running goes on. In view a null sound still
// stops the previous one.
void EntityContainer::playSound(const SoundStorage::Sound* sound) {
    if (!isInCameraVision(true)) return;
    stopSound();
    float cap = std::numeric_limits<float>::max();
    // A sound without forceFinish may last no longer than the current part; otherwise there is no
    // cap.
    if (sound && !sound->forceFinish && currentAnimPartIndex >= 0 &&
        static_cast<size_t>(currentAnimPartIndex) < currentAnimParts.size())
        cap = currentAnimParts[static_cast<size_t>(currentAnimPartIndex)]->length;
    if (!G::S || !G::S->mainSoundSystem) return;
    GameObject* played = G::S->mainSoundSystem->playGlobalSound(sound, cap);
    if (played && sound) runningSound.emplace(engine::Handle<GameObject>(played), *sound);
}

void EntityContainer::stopSound() {
    // A sound marked forceFinish is left to play out, even when another one follows.
    if (!runningSound || runningSound->second.forceFinish) return;
    GameObject* object = runningSound->first.get();
    if (!object) return;
    engine().destroy(object);
    runningSound.reset();
}

bool EntityContainer::isInCameraVision(bool useEffectDistance) const {
    // Without a context or camera controller the entity counts as out of view, so it makes neither
    // sounds nor numbers.
    return context && context->cameraController &&
           context->cameraController->isInCameraFrustum(transform().localPosition, useEffectDistance);
}

void EntityContainer::registerAsDependentObject(GameObject* object) {
    dependendObjects.emplace_back(object);
}
