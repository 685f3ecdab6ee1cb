#pragma once

#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/physics/Ray.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

// Base of the shapes that ray casts test. A collider takes part while it is enabled and its object
// is active; shapes are in the object's local space, so the object's world transform applies.
// A ray that starts inside a shape does not hit it.
class Collider : public Component {
public:
    // The ray's first entry into this shape within maxDistance, if any.
    virtual std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) const = 0;

    // The colliders taking part now, in the order they were enabled.
    static const std::vector<Collider*>& enabledColliders();

    void onEnable() override;
    void onDisable() override;

protected:
    // Local axis i (0 x, 1 y, 2 z) as a world vector, scale included.
    Vector3 worldAxis(int i) const;
    // Unit normal of the local plane spanned by axes a and b, turned to face against dir.
    Vector3 worldNormal(int a, int b, Vector3 dir) const;
    // A world ray in local space. The direction is one world unit long, not one local unit, so
    // origin + t * direction lies at world distance t.
    struct LocalRay {
        Vector3 origin;
        Vector3 direction;
    };
    // Nothing when the object's scale is zero on some axis.
    std::optional<LocalRay> toLocal(const Ray& ray) const;
};

}  // namespace engine
