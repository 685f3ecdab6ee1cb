#pragma once

#include "engine/math/Vector2.h"
#include "engine/physics/Collider.h"

namespace engine {

// A flat plane through center in the object's local space, facing the local up axis, hit from
// either side. Unbounded unless bounded is set; then only the size.x by size.y rectangle (local x by
// local z) around center counts. Ground picking uses the unbounded form.
class PlaneCollider final : public Collider {
public:
    Vector3 center = Vector3::zero;
    bool bounded = false;
    Vector2 size{10.f, 10.f};

    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) const override;
};

}  // namespace engine
