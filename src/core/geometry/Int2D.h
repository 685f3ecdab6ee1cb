#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The one integer coordinate value of the game: a hex in odd-r offset coordinates (stored, sent and
// used as a key), a hex in axial coordinates inside the geometry functions, or a chunk coordinate.
// Its JSON form is the text "x-y" (see toText / tryParse), as a value and as a dictionary key.
struct Int2D {
    int32_t x = 0;  // odd-r column, axial q, or chunk column
    int32_t y = 0;  // odd-r row, axial r, or chunk row

    constexpr Int2D() = default;
    constexpr Int2D(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    // Arithmetic wraps around on 32-bit overflow instead of being undefined.
    constexpr Int2D operator+(Int2D o) const {
        return {wrap(uint32_t(x) + uint32_t(o.x)), wrap(uint32_t(y) + uint32_t(o.y))};
    }
    constexpr Int2D operator-(Int2D o) const {
        return {wrap(uint32_t(x) - uint32_t(o.x)), wrap(uint32_t(y) - uint32_t(o.y))};
    }
    constexpr Int2D operator*(int32_t n) const {
        return {wrap(uint32_t(x) * uint32_t(n)), wrap(uint32_t(y) * uint32_t(n))};
    }
    // Truncates toward zero; a divisor of 0 gives (0, 0); INT32_MIN / -1 wraps to INT32_MIN.
    constexpr Int2D operator/(int32_t n) const {
        if (n == 0) return {};
        if (n == -1) return {wrap(0u - uint32_t(x)), wrap(0u - uint32_t(y))};
        return {x / n, y / n};
    }
    constexpr Int2D& operator+=(Int2D o) { return *this = *this + o; }
    constexpr Int2D& operator-=(Int2D o) { return *this = *this - o; }

    constexpr bool operator==(const Int2D&) const = default;
    // Row-major order, so Int2D can key ordered containers.
    constexpr auto operator<=>(const Int2D& o) const { return y != o.y ? y <=> o.y : x <=> o.x; }

    // Debug text for logs and exception texts only: "[ X: 12 - Y: 7 ]".
    std::string toString() const;

    // The JSON text form: decimal x, "-", decimal y ("12-7"; a negative component keeps its sign,
    // so (-3, -5) is "-3--5").
    std::string toText() const;
    // Reads the text form: two decimal 32-bit integers, each with an optional leading sign,
    // separated by "-". Anything after a further "-" is ignored ("12-7-9" reads as (12, 7)).
    // Nothing for any other text; never throws.
    static std::optional<Int2D> tryParse(std::string_view text);
    // Reads a JSON string holding the text form; nothing for any other JSON; never throws.
    static std::optional<Int2D> fromJson(const nlohmann::json& j) noexcept;

private:
    static constexpr int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
};

// The JSON serializer's hooks. from_json throws nlohmann::json::type_error for anything that is not
// the text form, so the read that met it fails as a whole; the readers of outside data catch that.
void to_json(nlohmann::json& j, const Int2D& v);
void from_json(const nlohmann::json& j, Int2D& v);

template <>
struct std::hash<Int2D> {
    size_t operator()(const Int2D& v) const noexcept {
        // Both components in one 64-bit word, then a full-avalanche mix (splitmix64 finaliser), so
        // neighbouring hexes land in unrelated buckets.
        uint64_t h = (uint64_t(uint32_t(v.x)) << 32) | uint32_t(v.y);
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebull;
        h ^= h >> 31;
        return static_cast<size_t>(h);
    }
};
