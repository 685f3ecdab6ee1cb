#pragma once

#include "engine/math/Vector3.h"

namespace engine {

// Unit quaternion rotation with the engine's conventions: angles in degrees, Euler angles applied
// z first, then x, then y (roll, pitch, yaw), positive angles turn clockwise when looking along the
// axis in this left-handed space.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion identity;

    // a * b rotates by b first, then by a.
    constexpr Quaternion operator*(Quaternion b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    constexpr Quaternion& operator*=(Quaternion b) { return *this = *this * b; }
    // Rotates a point or direction.
    constexpr Vector3 operator*(Vector3 v) const {
        Vector3 q{x, y, z};
        Vector3 t = Vector3::cross(q, v) * 2.0f;
        return v + t * w + Vector3::cross(q, t);
    }
    // Exact comparison; use approxEqual (same rotation) for computed values.
    constexpr bool operator==(const Quaternion&) const = default;

    static Quaternion euler(float xDeg, float yDeg, float zDeg);
    static Quaternion euler(Vector3 deg) { return euler(deg.x, deg.y, deg.z); }
    // Euler angles (degrees, each in 0..360) that euler() turns back into this rotation.
    Vector3 eulerAngles() const;

    static Quaternion angleAxis(float deg, Vector3 axis);
    // Rotation whose forward (z) axis points along forward and whose up axis is as close to up as
    // possible; identity for a zero forward.
    static Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3::up);
    // Shortest rotation turning direction from onto direction to.
    static Quaternion fromToRotation(Vector3 from, Vector3 to);

    static constexpr float dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Angle in degrees of the rotation between a and b (0..180).
    static float angle(Quaternion a, Quaternion b);
    Quaternion inverse() const;
    Quaternion normalized() const;

    // Spherical interpolation along the shortest path; t clamped to 0..1.
    static Quaternion slerp(Quaternion a, Quaternion b, float t);
    static Quaternion slerpUnclamped(Quaternion a, Quaternion b, float t);
    // Normalised linear interpolation along the shortest path; t clamped to 0..1.
    static Quaternion lerp(Quaternion a, Quaternion b, float t);
    static Quaternion lerpUnclamped(Quaternion a, Quaternion b, float t);
    // Turns from towards to by at most maxDegreesDelta.
    static Quaternion rotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);

    // True when a and b describe the same rotation within eps (q and -q are the same rotation).
    static bool approxEqual(Quaternion a, Quaternion b, float eps = 1e-5f);
};

inline constexpr Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace engine
