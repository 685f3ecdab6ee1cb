/*
 * Stores only the local pose and derives the world one through the owner's parent chain. Nothing
 * is cached, so a read costs one step per ancestor and reflects changes made to a parent. World
 * setters and the helpers built on them convert to local values first.
 */
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

class GameObject;

// Position, rotation and scale of a scene object relative to its parent; world values are
// composed through the parents on each read.
class Transform {
public:
    // Keeps a plain pointer, so the owner must outlive the transform.
    explicit Transform(GameObject& owner) : owner(&owner) {}

    Vector3 localPosition = Vector3::zero;
    Quaternion localRotation = Quaternion::identity;
    Vector3 localScale = Vector3::one;

    GameObject& gameObject() const { return *owner; }
    Transform* parent() const;

    Vector3 position() const;
    void setPosition(Vector3 world);
    Quaternion rotation() const;
    void setRotation(Quaternion world);
    // Multiplies the scales axis by axis and ignores rotations between levels, so it is inexact
    // under a rotated, unevenly scaled parent.
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 deg) { setRotation(Quaternion::euler(deg)); }
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void setLocalEulerAngles(Vector3 deg) { localRotation = Quaternion::euler(deg); }

    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }

    Vector3 transformPoint(Vector3 local) const;
    Vector3 inverseTransformPoint(Vector3 world) const;
    // Directions are only rotated; unlike points, they take no scale or position.
    Vector3 transformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 inverseTransformDirection(Vector3 world) const { return rotation().inverse() * world; }

    void translate(Vector3 worldDelta) { setPosition(position() + worldDelta); }
    // Multiplying on the right turns the object about its own axes, not the parent's.
    void rotate(Vector3 eulerDeg) { localRotation = localRotation * Quaternion::euler(eulerDeg); }
    void lookAt(Vector3 target, Vector3 worldUp = Vector3::up);

private:
    GameObject* owner;
};

}  // namespace engine
