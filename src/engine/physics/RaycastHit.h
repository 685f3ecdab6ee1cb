#pragma once

#include "engine/math/Vector3.h"

namespace engine {

class Collider;
class GameObject;
class Transform;

// Where a ray met a collider, in world space.
struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;        // unit, facing the ray
    float distance = 0.f;  // from the ray's origin along its direction

    GameObject* gameObject() const;
    Transform* transform() const;
};

}  // namespace engine
