/*
 * Moves a rig across the map and its child camera along the view direction for zoom. The input
 * methods only store speeds, which update() applies and slows down each frame. moveTo() either
 * jumps at once or stores a target that update() approaches. Input beats a running transition,
 * because onInput() clears both transition flags. placeCam() has to follow a change of
 * actCamOffset, or the zoom stays invisible.
 */
#include "map/views/CameraController.h"

#include <cmath>

#include "core/ui/OverlayMenuServices.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

using engine::Mathf;
using engine::Vector2;
using engine::Vector3;

namespace {

// Reached means within this many world units.
constexpr float REACHED_DISTANCE = 0.01f;

}  // namespace

// ---- input

float CameraController::zoomFraction() const {
    // Without a zoom range the fraction is 0, which avoids a division by zero.
    return maxCamOffset == 0.0f ? 0.0f : Mathf::clamp01(actCamOffset / maxCamOffset);
}

void CameraController::onInput() {
    // The ruins pop-up belongs to the world map; outside the in-game scene there is none.
    if (MenuStackScene* scene = OverlayMenuServices::scene()) scene->closeRuineIfOpen();
    isInSmoothTransition = false;
    isInLinearTransition = false;
}

void CameraController::applySpeed(Vector2 speed) {
    // Blends linearly by zoom: fraction 0 gives panSpeedZoomedOut, 1 gives panspeedZoomedIn and
    // 0.5 their mean.
    const float factor = panSpeedZoomedOut + (panspeedZoomedIn - panSpeedZoomedOut) * zoomFraction();
    actSpeed = speed * factor;
    onInput();
}

void CameraController::applyZoomSpeed(float speed) {
    // A larger actCamOffset lies further forward, so with a positive zoomspeed a positive speed
    // moves the camera back.
    actScrollSpeed = -zoomspeed * speed;
    onInput();
}

void CameraController::setSpeed(Vector2 speed) {
    // The switch blocks only this entry and setZoomSpeed(); focusOn() calls the apply methods
    // directly and works even with input disabled.
    if (directInputEnabled) applySpeed(speed);
}

void CameraController::setZoomSpeed(float speed) {
    if (directInputEnabled) applyZoomSpeed(speed);
}

void CameraController::stop() {
    actScrollSpeed = 0.0f;
    actSpeed = Vector2::zero;
}

// ---- moves by the game

void CameraController::focusOn(Vector3 focus, TransitionMode mode, float zoomLevel) {
    // Stops any drift and, through onInput(), cancels a running transition. This must come before
    // moveTo(), whose new transition flags would otherwise be cleared.
    applySpeed(Vector2::zero);
    applyZoomSpeed(0.0f);
    // A zoomLevel of exactly -1 means keep the current zoom.
    if (zoomLevel == -1.0f) zoomLevel = zoomFraction();
    const float h = transform().localPosition.y;
    // Distance the rig must stand behind the focus for the view line to hit it. At height 10 over
    // the focus and a pitch of 45 degrees it is 10; at 90 degrees it is 0.
    const float back = (h - focus.y) * std::tan((90.0f - pitch()) * Mathf::Deg2Rad);
    moveTo({focus.x, h, focus.z - back}, mode, zoomLevel);
}

void CameraController::moveTo(Vector3 newPos, TransitionMode mode, float zoomLevel) {
    Vector3& rig = transform().localPosition;
    // The height of newPos is ignored; the rig keeps its own.
    const Vector3 target{newPos.x, rig.y, newPos.z};
    const float zoom = Mathf::clamp(maxCamOffset * zoomLevel, 0.0f, maxCamOffset);
    const float distance = Vector3::distance(target, rig);
    // Moves of transitionThreshold or longer jump even when a transition was asked for.
    if (mode != TransitionMode::INSTANT && distance < transitionThreshold) {
        isInSmoothTransition = mode == TransitionMode::SMOOTH;
        isInLinearTransition = mode == TransitionMode::LINEAR;
        transitionTargetPosition = target;
        transitionTargetZoom = zoom;
        if (mode == TransitionMode::LINEAR) {
            // For a distance of 10 at speed 5 the move takes 2 s, so a zoom change of 4 runs at 2
            // per second.
            if (distance > 0.0f) {
                // Zoom and position arrive together.
                linearTransitionZoomSpeed =
                    std::fabs(zoom - actCamOffset) / (distance / linearTransitionPositionSpeed);
            } else {
                // Nowhere to go: the zoom is set at once rather than at a speed of 0 / 0.
                linearTransitionZoomSpeed = 0.0f;
                actCamOffset = zoom;
                placeCam();
            }
        }
        return;
    }
    rig = target;
    actCamOffset = zoom;
    placeCam();
}

bool CameraController::reachedTransitionTarget() const {
    // update() keeps the rig inside the bounds, so the target is clamped too. With maxX 50 and a
    // target x of 60 the rig stops at 50, which counts as reached.
    return Vector3::distance(transform().localPosition, clampedToBounds(transitionTargetPosition)) <=
           REACHED_DISTANCE;
}

// ---- queries

float CameraController::pitch() const {
    // Without a camera the view counts as straight down, which puts the focus right below the rig.
    if (!cam) return 90.0f;
    return Mathf::repeat(cam->eulerAngles().x, 360.0f);
}

void CameraController::refreshFocusCache() const {
    const engine::Transform& rig = transform();
    const Vector3 focus = computeFocusPoint();
    focusCache = {true,
                  rig.localPosition,
                  rig.localRotation,
                  cam ? cam->localRotation : engine::Quaternion::identity,
                  focus,
                  focus + Vector3{0.0f, 0.0f, VIEW_SHIFT}};
}

Vector3 CameraController::computeFocusPoint() const {
    const Vector3 rig = transform().localPosition;
    // The reverse of the step in focusOn(): the view line is followed from the rig down to
    // GROUND_HEIGHT.
    return {rig.x, GROUND_HEIGHT,
            rig.z + (rig.y - GROUND_HEIGHT) * std::tan((90.0f - pitch()) * Mathf::Deg2Rad)};
}

Vector3 CameraController::clampedToBounds(Vector3 p) const {
    return {Mathf::clamp(p.x, minX, maxX), p.y, Mathf::clamp(p.z, minZ, maxZ)};
}

void CameraController::placeCam() {
    // An offset of 0 puts the camera at the rig's own position.
    if (cam) cam->localPosition = cam->localRotation * Vector3::forward * actCamOffset;
}

// ---- frame

void CameraController::update(float dt) {
    const Vector3 p = transform().localPosition;
    const float yaw = cam ? cam->eulerAngles().y : transform().eulerAngles().y;
    // Only the yaw is used, so panning follows the view direction but stays level whatever the
    // pitch.
    const Vector3 v = engine::Quaternion::euler({0.0f, yaw, 0.0f}) * Vector3{actSpeed.x, 0.0f, actSpeed.y};

    actCamOffset = Mathf::clamp(actCamOffset + actScrollSpeed * dt, 0.0f, maxCamOffset);
    // Dividing slows the speed without ever reversing it, however long the frame, as long as the
    // strength is not negative. Strength 5 and dt 0.1 leave two thirds of it.
    actSpeed = actSpeed / (1.0f + panBreakStrength * dt);
    actScrollSpeed = actScrollSpeed / (1.0f + scrollBreakStrength * dt);

    Vector3 n = p + v * dt;
    if (isInSmoothTransition) {
        // Clamped so that a long frame lands on the target instead of overshooting: speed 4 and dt
        // 0.5 give 2, cut to 1.
        const float t = Mathf::clamp01(smoothTransitionPositionSpeed * dt);
        const float tz = Mathf::clamp01(smoothTransitionZoomSpeed * dt);
        actCamOffset += (transitionTargetZoom - actCamOffset) * tz;
        n += (transitionTargetPosition - n) * t;
    } else if (isInLinearTransition) {
        n = Vector3::moveTowards(n, transitionTargetPosition, linearTransitionPositionSpeed * dt);
        actCamOffset = Mathf::moveTowards(actCamOffset, transitionTargetZoom, linearTransitionZoomSpeed * dt);
    }
    actCamOffset = Mathf::clamp(actCamOffset, 0.0f, maxCamOffset);
    // Panning and transitions both end in this clamp, so neither can carry the rig out of bounds.
    transform().localPosition = clampedToBounds(n);
    placeCam();
}

CameraController* CameraController::buildRig(engine::Engine& e, const char* name, engine::GameObject* parent) {
    engine::GameObject* rig = e.createObject(name, parent);
    rig->transform().localPosition = {0.0f, RIG_HEIGHT, 0.0f};
    auto* camera = rig->addComponent<CameraController>();
    engine::GameObject* cam = e.createObject("cam", rig);
    cam->setTag(engine::Camera::MAIN_CAMERA_TAG);
    // The pitch sits on the child and not on the rig, so zooming slides the camera along its
    // tilted view while the rig keeps its height.
    cam->transform().setLocalEulerAngles({RIG_PITCH, 0.0f, 0.0f});
    cam->addComponent<engine::Camera>();
    camera->cam = &cam->transform();
    return camera;
}
