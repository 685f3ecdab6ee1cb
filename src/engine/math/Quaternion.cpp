/*
 * Builds, converts, measures and blends rotations held as four floats. Most functions normalise
 * their inputs first and fall back to identity for degenerate ones, so the later steps can assume
 * unit length; inverse and lerpUnclamped work on the raw values instead. euler and eulerAngles are
 * a pair and must keep the same y * x * z order. The clamped blends and rotateTowards only work
 * out t, then hand over to the unclamped versions.
 */
#include "engine/math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/Mathf.h"

namespace engine {

namespace {

// Positive degrees in 0..360 (a tiny negative from rounding becomes 0, not 360).
float wrap360(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) r += 360.0;
    // Also catches values such as 359.99999, which would round up to 360 when narrowed to float.
    if (r >= 360.0 - 1e-4) r = 0.0;
    return static_cast<float>(r);
}

// Quaternion of the rotation whose matrix has the columns r, u, f (images of x, y, z).
Quaternion fromBasis(Vector3 r, Vector3 u, Vector3 f) {
    double m00 = r.x, m01 = u.x, m02 = f.x;
    double m10 = r.y, m11 = u.y, m12 = f.y;
    double m20 = r.z, m21 = u.z, m22 = f.z;
    double trace = m00 + m11 + m22;
    double qx, qy, qz, qw;
    // trace + 1 equals 4w², so this branch has |w| above 0.5 and s is a safe divisor. The other
    // branches divide by the largest of x, y and z for the same reason: a half turn about x has
    // diagonal 1, -1, -1, giving s = 4, qx = 1 and qw = 0.
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        qw = 0.25 * s;
        qx = (m21 - m12) / s;
        qy = (m02 - m20) / s;
        qz = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        qw = (m21 - m12) / s;
        qx = 0.25 * s;
        qy = (m01 + m10) / s;
        qz = (m02 + m20) / s;
    } else if (m11 > m22) {
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        qw = (m02 - m20) / s;
        qx = (m01 + m10) / s;
        qy = 0.25 * s;
        qz = (m12 + m21) / s;
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        qw = (m10 - m01) / s;
        qx = (m02 + m20) / s;
        qy = (m12 + m21) / s;
        qz = 0.25 * s;
    }
    return Quaternion(static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz),
                      static_cast<float>(qw))
        .normalized();
}

// Some unit vector perpendicular to v (v must be non-zero).
Vector3 anyPerpendicular(Vector3 v) {
    Vector3 p = Vector3::cross(Vector3::right, v);
    // The first cross product vanishes when v lies along x; up cannot be parallel to v as well.
    if (p.sqrMagnitude() < 1e-8f) p = Vector3::cross(Vector3::up, v);
    return p.normalized();
}

}  // namespace

Quaternion Quaternion::euler(float xDeg, float yDeg, float zDeg) {
    // pi / 360 converts degrees to radians and halves them at once, as quaternions store half
    // angles: a yaw of 90 gives y = w = 0.7071.
    double hx = xDeg * (std::numbers::pi / 360.0), hy = yDeg * (std::numbers::pi / 360.0),
           hz = zDeg * (std::numbers::pi / 360.0);
    double sx = std::sin(hx), cx = std::cos(hx);
    double sy = std::sin(hy), cy = std::cos(hy);
    double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz, expanded: roll first, then pitch, then yaw.
    return {static_cast<float>(cy * sx * cz + sy * cx * sz), static_cast<float>(sy * cx * cz - cy * sx * sz),
            static_cast<float>(cy * cx * sz - sy * sx * cz), static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Vector3 Quaternion::eulerAngles() const {
    Quaternion q = normalized();
    double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    // Rotation matrix entries of R = Ry * Rx * Rz: m12 = -sin(pitch).
    double sinPitch = 2.0 * (qw * qx - qy * qz);
    constexpr double rad2deg = 180.0 / std::numbers::pi;
    double pitch, yaw, roll;
    // Within about 0.08 degrees of vertical the pitch snaps to 90 or -90. This also keeps asin
    // away from arguments that rounding pushed past 1.
    if (std::fabs(sinPitch) > 0.999999) {
        // Looking straight up or down: yaw and roll turn about the same axis; put it all in yaw.
        pitch = sinPitch > 0.0 ? 90.0 : -90.0;
        double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
        double m01 = 2.0 * (qx * qy - qw * qz);
        // Only yaw - roll (looking down) or yaw + roll (looking up) can be recovered here:
        // euler(90, 30, 10) comes back as (90, 20, 0), euler(-90, 30, 10) as (270, 40, 0).
        yaw = std::atan2(sinPitch > 0.0 ? m01 : -m01, m00) * rad2deg;
        roll = 0.0;
    } else {
        // asin stays within -90..90, so a steeper pitch returns as an equivalent triple:
        // euler(100, 0, 0) gives (80, 180, 180).
        pitch = std::asin(sinPitch) * rad2deg;
        yaw = std::atan2(2.0 * (qx * qz + qw * qy), 1.0 - 2.0 * (qx * qx + qy * qy)) * rad2deg;
        roll = std::atan2(2.0 * (qx * qy + qw * qz), 1.0 - 2.0 * (qx * qx + qz * qz)) * rad2deg;
    }
    return {wrap360(pitch), wrap360(yaw), wrap360(roll)};
}

Quaternion Quaternion::angleAxis(float deg, Vector3 axis) {
    Vector3 n = axis.normalized();
    // The exact comparison works because normalized() returns exactly zero for a too short axis.
    if (n == Vector3::zero) return identity;
    double h = deg * (std::numbers::pi / 360.0);
    float s = static_cast<float>(std::sin(h));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(h))};
}

Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f == Vector3::zero) return identity;
    Vector3 r = Vector3::cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) {
        // Up is parallel to forward: no roll is defined, take the shortest turn from z.
        return fromToRotation(Vector3::forward, f);
    }
    r = r.normalized();
    // f and r are perpendicular unit vectors, so u needs no normalising. The operand order
    // matters: swapping it would mirror the basis, which no quaternion can represent.
    Vector3 u = Vector3::cross(f, r);
    return fromBasis(r, u, f);
}

Quaternion Quaternion::fromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized();
    Vector3 b = to.normalized();
    if (a == Vector3::zero || b == Vector3::zero) return identity;
    float d = Vector3::dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity;
    // For opposite directions both the cross product and 1 + d vanish, leaving no axis, so one is
    // chosen.
    if (d <= -1.0f + 1e-6f) return angleAxis(180.0f, anyPerpendicular(a));
    Vector3 c = Vector3::cross(a, b);
    // The cross product has length sin(angle) and w is 1 + cos(angle); normalising turns them into
    // the sine and cosine of the half angle. From x to y this is (0, 0, 1, 1), a quarter turn
    // about z.
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

float Quaternion::angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(dot(a.normalized(), b.normalized())), 1.0f);
    // Snaps differences below about 0.16 degrees to exactly 0, which rotateTowards tests for.
    if (d > 1.0f - 1e-6f) return 0.0f;
    return 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::inverse() const {
    float n = dot(*this, *this);
    if (n < 1e-20f) return identity;
    // Dividing the conjugate by the squared length makes this a true inverse for non-unit values
    // too: w = 2 gives w = 0.5.
    return {-x / n, -y / n, -z / n, w / n};
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(dot(*this, *this));
    if (n < 1e-10f) return identity;
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::slerp(Quaternion a, Quaternion b, float t) {
    return slerpUnclamped(a, b, Mathf::clamp01(t));
}

Quaternion Quaternion::slerpUnclamped(Quaternion a, Quaternion b, float t) {
    a = a.normalized();
    b = b.normalized();
    double d = dot(a, b);
    // b and -b are the same rotation; the sign nearer to a gives the shorter way round. It also
    // keeps theta at 90 degrees or less, so s below stays clear of zero.
    if (d < 0.0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    double wa, wb;
    if (d > 0.9995) {
        // Nearly the same rotation: the sine ratio loses precision, a normalised lerp is exact enough.
        wa = 1.0 - t;
        wb = t;
    } else {
        double theta = std::acos(d);
        double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quaternion(static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
                      static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w))
        .normalized();
}

Quaternion Quaternion::lerp(Quaternion a, Quaternion b, float t) {
    return lerpUnclamped(a, b, Mathf::clamp01(t));
}

Quaternion Quaternion::lerpUnclamped(Quaternion a, Quaternion b, float t) {
    // The inputs are not normalised, so a longer quaternion pulls the blend towards itself.
    if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    float s = 1.0f - t;
    return Quaternion(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w)
        .normalized();
}

Quaternion Quaternion::rotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float total = angle(from, to);
    if (total == 0.0f) return to;
    // 90 degrees apart with a step of 30 gives t = 1/3. Only the upper end is capped, so a
    // negative step turns away from to.
    return slerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / total));
}

bool Quaternion::approxEqual(Quaternion a, Quaternion b, float eps) {
    // eps bounds the cosine of half the angle, not the angle: 1e-5 accepts about half a degree.
    return std::fabs(dot(a.normalized(), b.normalized())) >= 1.0f - eps;
}

}  // namespace engine
