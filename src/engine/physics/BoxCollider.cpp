/*
 * Intersects a ray with the box in local space, where its faces are axis-aligned, by narrowing the
 * interval of t that lies between each pair of faces. t means the same along the local and the
 * world ray, so the result is used directly for distance and point.
 */
#include "engine/physics/BoxCollider.h"

#include <cmath>
#include <limits>

#include "engine/Transform.h"

namespace engine {

std::optional<RaycastHit> BoxCollider::raycast(const Ray& ray, float maxDistance) const {
    if (ray.direction.sqrMagnitude() == 0.f || maxDistance < 0.f) return std::nullopt;
    const auto local = toLocal(ray);
    if (!local) return std::nullopt;
    const float o[3] = {local->origin.x, local->origin.y, local->origin.z};
    const float d[3] = {local->direction.x, local->direction.y, local->direction.z};
    const float c[3] = {center.x, center.y, center.z};
    const float h[3] = {std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};

    // Slabs: the entry is the latest of the three entries, the exit the earliest exit.
    float tEnter = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    int enterAxis = -1;
    for (int i = 0; i < 3; ++i) {
        const float lo = c[i] - h[i], hi = c[i] + h[i];
        // A ray parallel to these faces either misses or is not limited by this axis; dividing
        // would give infinity or NaN.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo || o[i] > hi) return std::nullopt;
            continue;
        }
        float t0 = (lo - o[i]) / d[i], t1 = (hi - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tEnter) {
            tEnter = t0;
            enterAxis = i;
        }
        if (t1 < tExit) tExit = t1;
        if (tEnter > tExit) return std::nullopt;
    }
    // A unit box seen from z = -5 along +z gives tEnter = 4.5; from its centre it gives -0.5,
    // hence no hit.
    if (enterAxis < 0 || tEnter < 0.f || tEnter > maxDistance)
        return std::nullopt;  // inside, behind or too far

    RaycastHit hit;
    hit.collider = const_cast<BoxCollider*>(this);
    hit.distance = tEnter;
    hit.point = ray.getPoint(tEnter);
    hit.normal = worldNormal((enterAxis + 1) % 3, (enterAxis + 2) % 3, ray.direction);
    return hit;
}

}  // namespace engine
