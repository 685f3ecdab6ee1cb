/*
 * Scalar maths built up from a few basics: clamping underlies the blends, and wrapping underlies
 * the angle and ping-pong helpers. No state is kept.
 */
#include "engine/math/Mathf.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Mathf::clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

int32_t Mathf::clamp(int32_t value, int32_t min, int32_t max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

float Mathf::clamp01(float value) {
    return clamp(value, 0.0f, 1.0f);
}

float Mathf::lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

float Mathf::lerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}

float Mathf::inverseLerp(float a, float b, float value) {
    // Equal ends would divide by zero.
    if (a == b) return 0.0f;
    return clamp01((value - a) / (b - a));
}

// Never overshoots for a non-negative maxDelta; a negative one moves away from the target.
float Mathf::moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float Mathf::deltaAngle(float current, float target) {
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it wraps to 340 and becomes
    // -20.
    float d = repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float Mathf::repeat(float t, float length) {
    // Floor makes negatives wrap upwards: -30 with length 360 gives 330. The clamp catches
    // rounding error at the ends.
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::pingPong(float t, float length) {
    t = repeat(t, length * 2.0f);
    // With length 3, t = 4 gives 3 - |4 - 3| = 2, on the way back down.
    return length - std::fabs(t - length);
}

float Mathf::smoothStep(float from, float to, float t) {
    t = clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

bool Mathf::approximately(float a, float b) {
    // The tolerance grows with the larger magnitude; the Epsilon term keeps it above zero when
    // both are 0.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::round(float value) {
    // Written out rather than left to the floating-point rounding mode, which a library may change.
    float lower = std::floor(value);
    float diff = value - lower;
    if (diff > 0.5f) return lower + 1.0f;
    if (diff < 0.5f) return lower;
    // Only exact halves get here: -2.5 has lower -3, which is odd, so the result is -2.
    return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

int32_t Mathf::roundToInt(float value) {
    // The rounded value must fit in int32_t, as the cast is undefined outside its range.
    return static_cast<int32_t>(round(value));
}

}  // namespace engine
