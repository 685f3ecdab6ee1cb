/*
 * A small value type for colour arithmetic, mostly usable at compile time. Operators work channel
 * by channel and the blends are built from them, while parsing and tolerant comparison live in the
 * source file. Results aren't clamped, so sums and differences can leave 0..1.
 */
#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Linear RGBA colour, each channel a float normally in 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    // Only declared here, because the type is still incomplete inside its own body; the values are
    // defined after the class.
    static const Color white, black, red, green, blue, yellow, cyan, magenta, gray, clear;

    // Alpha takes part in all of these operators: adding two opaque colours gives alpha 2, and
    // halving a colour halves its alpha too. Use withAlpha to set alpha on its own.
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
    constexpr bool operator==(const Color&) const = default;

    // Same colour with another alpha.
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }

    // A t outside 0..1 extrapolates: from 0.2 to 0.6 at t = 2 gives 1.0.
    static constexpr Color lerpUnclamped(Color x, Color y, float t) { return x + (y - x) * t; }
    static constexpr Color lerp(Color x, Color y, float t) {
        return lerpUnclamped(x, y, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    }

    // "#RRGGBB" or "#RRGGBBAA", hex digits in either case; nothing for any other text.
    static std::optional<Color> parseHex(std::string_view text);
    // Prefer this to == for computed colours, since == needs exactly equal floats.
    static bool approxEqual(Color x, Color y, float eps = 1e-4f);
};

constexpr Color operator*(float s, Color c) {
    return c * s;
}

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
// Not the pure 1, 1, 0, so red + green doesn't compare equal to it.
inline constexpr Color Color::yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};
// Black with zero alpha, unlike a default-constructed colour, which is opaque.
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
