/*
 * Solves the ray and sphere quadratic in world space, returning early for each miss, so a hit is
 * built only for an entry point within range.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace engine {

std::optional<RaycastHit> SphereCollider::raycast(const Ray& ray, float maxDistance) const {
    if (ray.direction.sqrMagnitude() == 0.f || maxDistance < 0.f) return std::nullopt;
    const Vector3 s = transform().lossyScale();
    const float r = std::fabs(radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    if (r <= 0.f) return std::nullopt;
    const Vector3 c = transform().transformPoint(center);
    const Vector3 oc = ray.origin - c;
    const float b = Vector3::dot(oc, ray.direction);
    const float q = oc.sqrMagnitude() - r * r;
    if (q <= 0.f) return std::nullopt;  // starts inside
    const float disc = b * b - q;
    if (disc < 0.f) return std::nullopt;
    // The smaller root is the near side. From 5 away with radius 1, aimed at the centre: b = -5, q
    // = 24, disc = 1, t = 4. A sphere behind gives a negative t.
    const float t = -b - std::sqrt(disc);
    if (t < 0.f || t > maxDistance) return std::nullopt;
    RaycastHit hit;
    hit.collider = const_cast<SphereCollider*>(this);
    hit.distance = t;
    hit.point = ray.getPoint(t);
    hit.normal = (hit.point - c).normalized();
    return hit;
}

}  // namespace engine
