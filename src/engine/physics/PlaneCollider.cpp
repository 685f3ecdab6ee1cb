/*
 * Intersects a ray with a local plane of constant y, optionally limited to a rectangle, and
 * accepts hits from both sides.
 */
#include "engine/physics/PlaneCollider.h"

#include <cmath>

#include "engine/Transform.h"

namespace engine {

std::optional<RaycastHit> PlaneCollider::raycast(const Ray& ray, float maxDistance) const {
    if (ray.direction.sqrMagnitude() == 0.f || maxDistance < 0.f) return std::nullopt;
    const auto local = toLocal(ray);
    if (!local) return std::nullopt;
    const float dy = local->direction.y;
    if (std::fabs(dy) < 1e-12f) return std::nullopt;  // parallel
    // From y = 10 with direction y = -1 to a plane at 0, t is 10; a plane behind the origin gives
    // a negative t.
    const float t = (center.y - local->origin.y) / dy;
    if (t < 0.f || t > maxDistance) return std::nullopt;
    if (bounded) {
        const Vector3 p = local->origin + local->direction * t;
        // size.y is the extent along local z.
        if (std::fabs(p.x - center.x) > std::fabs(size.x) * 0.5f ||
            std::fabs(p.z - center.z) > std::fabs(size.y) * 0.5f)
            return std::nullopt;
    }
    RaycastHit hit;
    hit.collider = const_cast<PlaneCollider*>(this);
    hit.distance = t;
    hit.point = ray.getPoint(t);
    hit.normal = worldNormal(2, 0, ray.direction);
    return hit;
}

}  // namespace engine
