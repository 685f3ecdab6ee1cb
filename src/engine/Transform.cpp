/*
 * Composes world values by recursing up through the parents, and converts world values back to
 * local ones by undoing the same steps in reverse. The setters store only local values, so
 * children follow when their parent changes.
 */
#include "engine/Transform.h"

#include "engine/GameObject.h"

namespace engine {

Transform* Transform::parent() const {
    GameObject* p = owner->parent();
    return p ? &p->transform() : nullptr;
}

Vector3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->transformPoint(localPosition) : localPosition;
}

void Transform::setPosition(Vector3 world) {
    const Transform* p = parent();
    localPosition = p ? p->inverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
    const Transform* p = parent();
    return p ? p->rotation() * localRotation : localRotation;
}

void Transform::setRotation(Quaternion world) {
    const Transform* p = parent();
    // World is parent times local, so the parent's inverse goes on the left; quaternion products
    // depend on order.
    localRotation = p ? p->rotation().inverse() * world : world;
}

Vector3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? Vector3::scale(p->lossyScale(), localScale) : localScale;
}

Vector3 Transform::transformPoint(Vector3 local) const {
    // Scale, then rotate, then move: with scale 2, no rotation and position 5, a local x of 3
    // becomes 11.
    const Vector3 mine = localPosition + localRotation * Vector3::scale(localScale, local);
    const Transform* p = parent();
    return p ? p->transformPoint(mine) : mine;
}

Vector3 Transform::inverseTransformPoint(Vector3 world) const {
    const Transform* p = parent();
    const Vector3 inParent = p ? p->inverseTransformPoint(world) : world;
    const Vector3 v = localRotation.inverse() * (inParent - localPosition);
    // An axis scaled to zero can't be undone; it yields 0 instead of dividing by zero.
    return {localScale.x != 0 ? v.x / localScale.x : 0, localScale.y != 0 ? v.y / localScale.y : 0,
            localScale.z != 0 ? v.z / localScale.z : 0};
}

void Transform::lookAt(Vector3 target, Vector3 worldUp) {
    const Vector3 dir = target - position();
    // A target at practically the same position gives no direction, so the rotation is kept.
    if (dir.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::lookRotation(dir, worldUp));
}

}  // namespace engine
