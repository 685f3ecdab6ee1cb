#pragma once

#include "engine/physics/Collider.h"

namespace engine {

// A sphere around center in the object's local space; its world radius scales with the largest
// axis of the object's scale.
class SphereCollider final : public Collider {
public:
    Vector3 center = Vector3::zero;
    float radius = 0.5f;

    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) const override;
};

}  // namespace engine
