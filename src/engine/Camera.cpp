/*
 * Converts between world space and screen pixels and keeps the list of enabled cameras. Both
 * directions rest on the view's half extents, and the screen size is read again at each call, so
 * results follow a resize. A Projection freezes pose, extents and size, which spares recomputing
 * them for each point; the engine's render watcher step relies on this.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/math/Mathf.h"

namespace engine {

namespace {
// The pointers are not owned: onDisable has to take a camera out before it is freed.
std::vector<Camera*>& registry() {
    static std::vector<Camera*> list;
    return list;
}
}  // namespace

Camera* Camera::main() {
    for (Camera* c : registry())
        if (c->gameObject().tag() == MAIN_CAMERA_TAG) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() {
    return registry();
}

void Camera::onEnable() {
    registry().push_back(this);
}

void Camera::onDisable() {
    std::erase(registry(), this);
}

int Camera::pixelWidth() const {
    // At least 1, so a zero screen size cannot cause a division by zero in aspect or
    // screenToWorldPoint.
    return std::max(1, engine().app().screenWidth);
}

int Camera::pixelHeight() const {
    return std::max(1, engine().app().screenHeight);
}

float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

Vector2 Camera::halfExtents() const {
    // A 60 degree field of view gives tan(30°), about 0.577, as half height; aspect 2 makes the
    // half width about 1.155.
    const float halfH = orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    return {halfH * aspect(), halfH};
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
    return projection().worldToScreenPoint(world);
}

Camera::Projection Camera::projection() const {
    return {transform().rotation().inverse(),
            transform().position(),
            halfExtents(),
            static_cast<float>(pixelWidth()),
            static_cast<float>(pixelHeight()),
            orthographic};
}

Vector3 Camera::Projection::worldToScreenPoint(Vector3 world) const {
    const Vector3 local = toLocal * (world - position);
    float depth = 1.f;
    // A point level with the camera would divide by zero, so depth keeps its sign but at least
    // 1e-7 in size. The returned z stays unclamped.
    if (!orthographic) depth = std::fabs(local.z) < 1e-7f ? (local.z < 0 ? -1e-7f : 1e-7f) : local.z;
    const float ndcX = local.x / (depth * half.x);
    const float ndcY = local.y / (depth * half.y);
    return {(ndcX + 1.f) * 0.5f * width, (ndcY + 1.f) * 0.5f * height, local.z};
}

Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
    const Vector2 half = halfExtents();
    const float ndcX = screen.x / static_cast<float>(pixelWidth()) * 2.f - 1.f;
    const float ndcY = screen.y / static_cast<float>(pixelHeight()) * 2.f - 1.f;
    const float scale = orthographic ? 1.f : screen.z;
    const Vector3 local{ndcX * half.x * scale, ndcY * half.y * scale, screen.z};
    return transform().position() + transform().rotation() * local;
}

Ray Camera::screenPointToRay(Vector2 screen) const {
    if (orthographic)
        return Ray(screenToWorldPoint({screen.x, screen.y, nearClipPlane}), transform().forward());
    // A perspective point at depth z is the camera position plus z times the point at depth 1.
    const Vector3 step = screenToWorldPoint({screen.x, screen.y, 1.f}) - transform().position();
    // The forward part of step is 1, so scaling by nearClipPlane lands on the near plane; a
    // unit-length direction would fall short towards the corners.
    return Ray(transform().position() + step * nearClipPlane, step);
}

}  // namespace engine
