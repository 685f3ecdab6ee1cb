/*
 * Keeps the list of enabled colliders, which onEnable and onDisable maintain, and gives shapes
 * their conversions between local and world space.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"

namespace engine {

namespace {
std::vector<Collider*>& registry() {
    // Built on first use, so it does not depend on the initialisation order of other statics.
    static std::vector<Collider*> list;
    return list;
}
}  // namespace

GameObject* RaycastHit::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}

const std::vector<Collider*>& Collider::enabledColliders() {
    return registry();
}

void Collider::onEnable() {
    registry().push_back(this);
}

void Collider::onDisable() {
    std::erase(registry(), this);
}

Vector3 Collider::worldAxis(int i) const {
    const Vector3 axis = i == 0 ? Vector3::right : (i == 1 ? Vector3::up : Vector3::forward);
    // Subtracting the transformed origin removes the translation and leaves rotation and scale.
    return transform().transformPoint(axis) - transform().transformPoint(Vector3::zero);
}

Vector3 Collider::worldNormal(int a, int b, Vector3 dir) const {
    // Crossing two transformed axes keeps the normal perpendicular to the surface under uneven
    // scale, which transforming a local normal directly would not.
    const Vector3 n = Vector3::cross(worldAxis(a), worldAxis(b)).normalized();
    return Vector3::dot(n, dir) > 0 ? -n : n;
}

std::optional<Collider::LocalRay> Collider::toLocal(const Ray& ray) const {
    const Vector3 s = transform().lossyScale();
    if (std::fabs(s.x) < 1e-12f || std::fabs(s.y) < 1e-12f || std::fabs(s.z) < 1e-12f) return std::nullopt;
    const Vector3 o = transform().inverseTransformPoint(ray.origin);
    const Vector3 d = transform().inverseTransformPoint(ray.origin + ray.direction) - o;
    return LocalRay{o, d};
}

}  // namespace engine
