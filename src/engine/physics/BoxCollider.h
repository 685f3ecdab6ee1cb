#pragma once

#include "engine/physics/Collider.h"

namespace engine {

// A box in the object's local space, centred on center.
class BoxCollider final : public Collider {
public:
    Vector3 center = Vector3::zero;
    Vector3 size = Vector3::one;

    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) const override;
};

}  // namespace engine
