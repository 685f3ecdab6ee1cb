/*
 * Runs a ray against each enabled collider whose layer is in the mask, leaving the geometry to the
 * collider's own raycast. The loops walk the live list, so nothing may enable or disable colliders
 * meanwhile.
 */
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/physics/Collider.h"

namespace engine {

namespace {
bool takesPart(const Collider* c, uint32_t mask) {
    return c->isActiveAndEnabled() && (mask & Layers::bit(c->gameObject().layer())) != 0;
}
}  // namespace

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, uint32_t layerMask) {
    std::optional<RaycastHit> best;
    for (const Collider* c : Collider::enabledColliders()) {
        if (!takesPart(c, layerMask)) continue;
        auto hit = c->raycast(ray, maxDistance);
        // The strict comparison keeps the earlier collider on a tie.
        if (hit && (!best || hit->distance < best->distance)) best = hit;
    }
    return best;
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, uint32_t layerMask) {
    std::vector<RaycastHit> hits;
    for (const Collider* c : Collider::enabledColliders()) {
        if (!takesPart(c, layerMask)) continue;
        if (auto hit = c->raycast(ray, maxDistance)) hits.push_back(*hit);
    }
    // A stable sort preserves enabling order among equal distances, matching raycast.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

}  // namespace engine
