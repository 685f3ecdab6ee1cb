/*
 * Four-component counterpart of the smaller vectors, in which w is treated like any other
 * component: it counts in lengths, dot products, blends and comparisons. Code that wants w as a
 * homogeneous coordinate must therefore handle it separately.
 */
#pragma once

#include <cmath>

#include "engine/math/Vector3.h"

namespace engine {

// Four-component float vector (shader parameters, homogeneous positions).
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // w defaults to 0, which in homogeneous coordinates means a direction that translation does
    // not move; pass 1 for a position.
    constexpr explicit Vector4(Vector3 v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Drops w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3).
    constexpr explicit operator Vector3() const { return {x, y, z}; }

    static const Vector4 zero, one;

    constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr bool operator==(const Vector4&) const = default;

    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    Vector4 normalized() const {
        float m = magnitude();
        // w is scaled along with the rest, and the fallback has w = 0 too.
        return m > 1e-5f ? *this / m : Vector4{};
    }

    static constexpr float dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float distance(Vector4 a, Vector4 b) { return (a - b).magnitude(); }
    static constexpr Vector4 lerpUnclamped(Vector4 a, Vector4 b, float t) { return a + (b - a) * t; }
    static constexpr Vector4 lerp(Vector4 a, Vector4 b, float t) {
        // Clamping t keeps the result between a and b; lerpUnclamped extrapolates instead.
        return lerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    }
    static bool approxEqual(Vector4 a, Vector4 b, float eps = 1e-5f) {
        // A NaN in either vector makes its comparison false, so the vectors count as different.
        return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps &&
               std::fabs(a.w - b.w) <= eps;
    }
};

constexpr Vector4 operator*(float s, Vector4 v) {
    return v * s;
}

inline constexpr Vector4 Vector4::zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::one{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace engine
