// Hex geometry of Utils: conversions between odd-r, axial and world positions, distances,
// neighbours, rings and rotations. Every formula runs in single precision as the map data expects.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "engine/math/Mathf.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Nearest integer, halves to even (as Utils::roundHalfEven), saturated at the int32 range; inlined
// with integer steps because the geometry paths meet it three times per call.
[[gnu::always_inline]] inline int32_t roundToInt32(double v) {
    if (!(std::fabs(v) < 2147483647.0)) return v > 0.0 ? INT32_MAX : (v < 0.0 ? INT32_MIN : 0);
    auto whole = static_cast<int32_t>(v);  // toward zero
    double frac = v - whole;               // exact
    if (frac > 0.5) return whole + 1;
    if (frac < -0.5) return whole - 1;
    if (frac == 0.5) return whole + (whole & 1);
    if (frac == -0.5) return whole - (whole & 1);
    return whole;
}

}  // namespace

int32_t Utils::axial_distance(Int2D a, Int2D b) {
    // In 64 bits, saturated: far-apart hexes give the largest distance, never a wrapped negative one.
    int64_t dq = int64_t(a.x) - b.x;
    int64_t dr = int64_t(a.y) - b.y;
    int64_t steps = (std::llabs(dq) + std::llabs(dr) + std::llabs(dq + dr)) / 2;
    return static_cast<int32_t>(std::min<int64_t>(steps, std::numeric_limits<int32_t>::max()));
}

int32_t Utils::oddr_distance(Int2D a, Int2D b) {
    return axial_distance(oddr_to_axial(a), oddr_to_axial(b));
}

Vector3 Utils::coordToVec(Int2D h, float heightOffset) {
    // Odd rows (lowest bit set, negative rows included) sit half a hex further towards +x.
    float column = static_cast<float>(h.x) + ((h.y & 1) ? 0.5f : 0.0f);
    return {column * static_cast<float>(Config::x_offset), Config::spawnheight + heightOffset,
            static_cast<float>(h.y) * Config::y_offset};
}

float Utils::distanceInTilewidthFractions(Int2D a, Int2D b) {
    return Vector3::distance(coordToVec(a), coordToVec(b)) / 24.0f;
}

Int2D Utils::vecToAxial(const Vector3& p) {
    float qf = (p.x * (SQRT3 / 3.0f) + p.z * -0.33333334f) / Config::hexSize;
    float rf = (p.z * 0.6666667f) / Config::hexSize;
    int32_t qi = roundToInt32(qf);
    int32_t ri = roundToInt32(rf);
    float dq = qf - static_cast<float>(qi);
    float dr = rf - static_cast<float>(ri);
    // Int2D sums wrap, so a point far outside any map cannot overflow.
    if (std::fabs(dq) >= std::fabs(dr)) return Int2D{qi, ri} + Int2D{roundToInt32(dq + dr * 0.5f), 0};
    return Int2D{qi, ri} + Int2D{0, roundToInt32(dq * 0.5f + dr)};
}

Int2D Utils::vecToCoord(const Vector3& p) {
    return axial_to_oddr(vecToAxial(p));
}

std::array<Int2D, 3> Utils::vecTo3Oddr(const Vector3& p) {
    Int2D c = vecToAxial(p);
    Int2D centre = axial_to_oddr(c);
    // The centre lies at 5.01, so a point at another height keeps a vertical part in v and in |v|.
    Vector3 v = p - coordToVec(centre, 0.0f);
    float length = v.magnitude();
    float bearing = 0.0f;  // degrees from +z towards +x
    if (length >= 1e-15f) {
        double cosine = std::clamp(static_cast<double>(v.z) / length, -1.0, 1.0);
        bearing = static_cast<float>(std::acos(cosine) * (180.0 / 3.14159265358979323846));
        if (v.x < 0.0f) bearing = 360.0f - bearing;
    }
    Int2D second, third;  // axial offsets from c
    if (bearing > 330.0f || bearing <= 30.0f) {
        second = {0, 1}, third = {-1, 1};
    } else if (bearing <= 90.0f) {
        second = {0, 1}, third = {1, 0};
    } else if (bearing <= 150.0f) {
        second = {1, -1}, third = {1, 0};
    } else if (bearing <= 210.0f) {
        second = {0, -1}, third = {1, -1};
    } else if (bearing <= 270.0f) {
        second = {0, -1}, third = {-1, 0};
    } else {
        second = {-1, 1}, third = {-1, 0};
    }
    return {centre, axial_to_oddr(c + second), axial_to_oddr(c + third)};
}

bool Utils::adjacentFields_oddr(Int2D a, Int2D b) {
    int64_t dx = int64_t(b.x) - a.x;
    int64_t dy = int64_t(b.y) - a.y;
    bool rowsDifferByOne = dy == 1 || dy == -1;
    if (dx == 0 && rowsDifferByOne) return true;
    if (dy == 0 && (dx == 1 || dx == -1)) return true;
    // Diagonal neighbours lie towards +x from an odd row and towards -x from an even one.
    if (!rowsDifferByOne) return false;
    return (a.y & 1) ? dx == 1 : dx == -1;
}

std::array<Int2D, 6> Utils::neighbours_oddr(Int2D h) {
    Int2D a = oddr_to_axial(h);
    std::array<Int2D, 6> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = axial_to_oddr(a + adjacentOffsetsAxial[i]);
    return out;
}

std::vector<Int2D> Utils::ring_oddr(Int2D center, int32_t radius) {
    std::vector<Int2D> out;
    if (radius <= 0) return out;
    out.reserve(static_cast<size_t>(radius) * 6);
    Int2D a = oddr_to_axial(center) + adjacentOffsetsAxial[4] * radius;
    for (const Int2D& step : adjacentOffsetsAxial) {
        for (int32_t i = 0; i < radius; ++i) {
            a += step;
            out.push_back(axial_to_oddr(a));
        }
    }
    return out;
}

float Utils::rotIndexToEulerY(int32_t rotIndex) {
    return static_cast<float>(rotIndex) * 60.0f - 90.0f;
}

Quaternion Utils::getPreciseRotation(Int2D from, Int2D to) {
    if (from == to) return Quaternion::identity;
    return Quaternion::lookRotation(coordToVec(to) - coordToVec(from), Vector3::up);
}
