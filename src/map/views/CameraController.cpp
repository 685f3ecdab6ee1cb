#include "map/views/CameraController.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Mathf.h"

using engine::Mathf;
using engine::Vector3;

namespace {

// Velocities fall to this share of themselves per second once input stops.
constexpr float DAMPING_PER_SECOND = 0.02f;

}  // namespace

void CameraController::stop() {
    panVelocity = Vector3::zero;
    zoomVelocity = 0.0f;
}

void CameraController::focusOn(Vector3 focus, TransitionMode mode, float zoomLevel) {
    stop();
    const Vector3 now = transform().localPosition;
    const float height = zoomLevel == -1.0f ? now.y : Mathf::lerp(minHeight, maxHeight, zoomLevel);
    const float pitch = cam ? cam->localEulerAngles().x : 90.0f;
    const float back = (height - FOCUS_HEIGHT) * std::tan((90.0f - pitch) * Mathf::Deg2Rad);
    const Vector3 to{focus.x, height, focus.z - back};
    if (mode == TransitionMode::INSTANT) {
        gliding = false;
        transform().localPosition = to;
        return;
    }
    gliding = true;
    glideSmooth = mode == TransitionMode::SMOOTH;
    glideTime = 0.0f;
    glideFrom = now;
    glideTo = to;
}

void CameraController::setSpeed(float x, float y) {
    if (!directInputEnabled) return;
    gliding = false;
    panVelocity = Vector3{x, 0.0f, y} * panSpeed;
}

void CameraController::setZoomSpeed(float speed) {
    if (!directInputEnabled) return;
    gliding = false;
    zoomVelocity = speed;
}

Vector3 CameraController::getFocusPoint() const {
    const Vector3 rig = transform().localPosition;
    const float pitch = cam ? cam->localEulerAngles().x : 90.0f;
    return {rig.x, FOCUS_HEIGHT, rig.z + (rig.y - FOCUS_HEIGHT) * std::tan((90.0f - pitch) * Mathf::Deg2Rad)};
}

bool CameraController::isInCameraFrustum(Vector3 point, bool useEffectDistance) const {
    const Vector3 focus = getFocusPoint();
    if (Vector3::distance(point, focus + Vector3{0.0f, 0.0f, 140.0f}) < 240.0f) return true;
    return useEffectDistance && Vector3::distance(point, focus) < 150.0f;
}

float CameraController::zoomLevelOf(float height) const {
    return Mathf::inverseLerp(minHeight, maxHeight, height);
}

void CameraController::clampToBounds() {
    Vector3& p = transform().localPosition;
    p.x = Mathf::clamp(p.x, minX, maxX);
    p.z = Mathf::clamp(p.z, minZ, maxZ);
}

void CameraController::update(float dt) {
    if (gliding) {
        glideTime += dt;
        float t = Mathf::clamp01(glideTime / TRANSITION_SECONDS);
        if (glideSmooth) t = Mathf::smoothStep(0.0f, 1.0f, t);
        transform().localPosition = Vector3::lerp(glideFrom, glideTo, t);
        if (t >= 1.0f) gliding = false;
        return;
    }
    if (panVelocity == Vector3::zero && zoomVelocity == 0.0f) return;
    Vector3& p = transform().localPosition;
    p += panVelocity * dt;
    if (zoomVelocity != 0.0f)
        p.y = Mathf::lerp(minHeight, maxHeight, Mathf::clamp01(zoomLevelOf(p.y) + zoomVelocity * dt));
    clampToBounds();
    const float keep = std::pow(DAMPING_PER_SECOND, dt);
    panVelocity *= keep;
    zoomVelocity *= keep;
    if (panVelocity.magnitude() < 0.01f) panVelocity = Vector3::zero;
    if (std::fabs(zoomVelocity) < 0.0001f) zoomVelocity = 0.0f;
}
