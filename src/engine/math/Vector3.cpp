#include "engine/math/Vector3.h"

#include <algorithm>

#include "engine/math/Mathf.h"

namespace engine {

float Vector3::angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    float c = std::clamp(dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}

Vector3 Vector3::moveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float m = d.magnitude();
    if (m <= maxDistanceDelta || m == 0.0f) return target;
    return current + d / m * maxDistanceDelta;
}

Vector3 Vector3::slerp(Vector3 a, Vector3 b, float t) {
    return slerpUnclamped(a, b, Mathf::clamp01(t));
}

Vector3 Vector3::slerpUnclamped(Vector3 a, Vector3 b, float t) {
    float la = a.magnitude();
    float lb = b.magnitude();
    if (la < 1e-6f || lb < 1e-6f) return lerpUnclamped(a, b, t);
    Vector3 da = a / la;
    Vector3 db = b / lb;
    float c = std::clamp(dot(da, db), -1.0f, 1.0f);
    float length = la + (lb - la) * t;
    if (c > 0.9999995f) return lerpUnclamped(da, db, t).normalized() * length;

    // The unit direction in the plane of a and b that is perpendicular to a.
    Vector3 perp = db - da * c;
    perp -= da * dot(perp, da);  // float noise would otherwise leave part of it along a
    if (perp.sqrMagnitude() < 1e-8f) {
        // Opposite directions: any perpendicular plane will do; prefer one containing up.
        perp = cross(da, Vector3::up);
        if (perp.sqrMagnitude() < 1e-8f) perp = cross(da, Vector3::right);
    }
    perp = perp.normalized();
    float theta = std::acos(c) * t;
    return (da * std::cos(theta) + perp * std::sin(theta)) * length;
}

}  // namespace engine
