#pragma once

#include <cstdint>

namespace engine {

// Scalar helpers with the engine's semantics (degrees for angles, halves rounded to even).
struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    static constexpr float Epsilon = 1.401298e-45f;  // smallest positive subnormal float

    static float clamp(float value, float min, float max);
    static int32_t clamp(int32_t value, int32_t min, int32_t max);
    static float clamp01(float value);

    static float lerp(float a, float b, float t);  // t clamped to 0..1
    static float lerpUnclamped(float a, float b, float t);
    static float inverseLerp(float a, float b, float value);  // 0 when a == b
    static float moveTowards(float current, float target, float maxDelta);

    // Shortest signed difference between two angles in degrees, in -180..180.
    static float deltaAngle(float current, float target);
    // t wrapped into 0..length.
    static float repeat(float t, float length);
    // t bounced back and forth between 0 and length.
    static float pingPong(float t, float length);
    static float smoothStep(float from, float to, float t);

    // True when a and b differ by no more than a small relative amount.
    static bool approximately(float a, float b);

    // Nearest integer; an exact half goes to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
    static float round(float value);
    static int32_t roundToInt(float value);
};

}  // namespace engine
