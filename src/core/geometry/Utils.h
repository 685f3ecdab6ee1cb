#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "engine/LifeToken.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {
class GameObject;
}

// Regions of the world list, numbered as the main server sends them.
enum class ServerRegion : int32_t { NONE = -1, NORTH_AMERICA = 0, EUROPE = 1, ASIA = 2 };

// Static helpers every part of the game uses: hex geometry (odd-r, axial and world positions), the
// clock corrected to the world server, texts of durations, numbers, ages and lists, rounding, request
// bodies, the login token's claims, the default region, debug logging and screen-element helpers.
class Utils {
public:
    Utils() = delete;

    // ---- hex geometry
    // Odd-r offset (column, row) is the form of every stored hex; axial (q, r) has r = row and
    // q = column - floor(row / 2). World x grows with the column, z with the row, y is up.
    static constexpr float SQRT3 = 1.7320508f;
    // Axial neighbour offsets; rotation index i faces offset i; every ring walk starts at offset 4.
    static constexpr std::array<Int2D, 6> adjacentOffsetsAxial = {Int2D{-1, 0}, Int2D{-1, 1}, Int2D{0, 1},
                                                                  Int2D{1, 0},  Int2D{1, -1}, Int2D{0, -1}};

    // floor(y / 2) is an arithmetic shift, so row -1 gives -1. Int2D arithmetic wraps, never overflows.
    static constexpr Int2D oddr_to_axial(Int2D h) { return h - Int2D{h.y >> 1, 0}; }
    static constexpr Int2D axial_to_oddr(Int2D a) { return a + Int2D{a.y >> 1, 0}; }
    static int32_t axial_distance(Int2D a, Int2D b);
    static int32_t oddr_distance(Int2D a, Int2D b);
    // World position of a hex centre at height 5.01 + heightOffset.
    static engine::Vector3 coordToVec(Int2D h, float heightOffset = 0.0f);
    // Straight distance of two hex centres in hex widths (1 for each of the six neighbours).
    static float distanceInTilewidthFractions(Int2D a, Int2D b);
    // The axial / odd-r hex under a world point; the point's height is ignored.
    static Int2D vecToAxial(const engine::Vector3& p);
    static Int2D vecToCoord(const engine::Vector3& p);
    // The hex under the point, then the two neighbours that share its corner nearest to the point.
    static std::array<Int2D, 3> vecTo3Oddr(const engine::Vector3& p);
    static bool adjacentFields_oddr(Int2D a, Int2D b);
    // The six neighbours of an odd-r hex, in the order of adjacentOffsetsAxial.
    static std::array<Int2D, 6> neighbours_oddr(Int2D h);
    // The 6 * radius odd-r hexes at exactly radius steps from center, starting at center + radius *
    // offset 4 and walking radius steps along each offset in turn. Empty for radius <= 0.
    static std::vector<Int2D> ring_oddr(Int2D center, int32_t radius);
    // Degrees about the vertical axis that face rotation index 0..5: index * 60 - 90.
    static float rotIndexToEulerY(int32_t rotIndex);
    // Looks from the centre of from towards the centre of to; identity for the same hex.
    static engine::Quaternion getPreciseRotation(Int2D from, Int2D to);

    // ---- clock
    // Unix milliseconds of the engine clock; while the in-game registry lives, minus the offset to
    // the world server's clock. The only clock game code reads.
    static int64_t Now();
    // Device clock minus world server clock, in ms; set by the world-state loader.
    static void setOffsetToServerClock(int64_t offsetMs);
    static int64_t offsetToServerClock();
    // The in-game registry hands its life token over when it wakes: the offset applies while it lives.
    static void bindInGameRegistry(engine::LifeToken registryAlive);
    // Hours (single precision) between lastMeasure (Unix ms) and Now.
    static float passedHours(int64_t lastMeasure);

    // ---- texts
    // Largest non-zero unit and the next one when non-zero: "2d 5h", "1h", "1m 1s", "0s".
    static std::string formatTime(int64_t milliseconds);
    // "0" below 1, a whole number below 10,000, else one decimal and k, m, b or t ("12.3k").
    static std::string roundValue(float num, bool ceil);
    // "today", "daysago" with the days or "yearsago" with the years, from the language texts.
    static std::string getDaysAgo(int64_t atMillis);
    // "a, b, and c" with the language's "and"; the items' texts as textOf gives them.
    template <class T>
    static std::string printList(const std::vector<T>& list);

    // ---- rounding (halves to even where a rounding is not a ceiling)
    static float roundToDigits(float number, int32_t digits);
    static float roundUpToDigits(float number, int32_t digits);
    // Keeps nonzeroDigit leading places, counted on the number's default decimal text.
    static double roundNumber(double number, int32_t nonzeroDigit, bool roundUp);
    static double roundHalfEven(double v) {
        // Written out rather than left to the floating-point rounding mode, which a library may change.
        if (!(std::fabs(v) < 4503599627370496.0)) return v;  // 2^52 and beyond are whole; NaN stays
        auto whole = static_cast<int64_t>(v);                // toward zero
        double frac = v - static_cast<double>(whole);        // exact
        if (frac > 0.5) {
            ++whole;
        } else if (frac < -0.5) {
            --whole;
        } else if (frac == 0.5) {
            whole += whole & 1;
        } else if (frac == -0.5) {
            whole -= whole & 1;
        }
        return static_cast<double>(whole);
    }

    // ---- request bodies: {"Item1": value, "Item2": ...}, compact, null members left out
    template <class T>
    static std::string encodeSingle(const T& value);
    template <class... Ts>
    static std::string encodeTuple(const Ts&... values);

    // ---- login token
    // The claims of a compact JSON Web Token (second part, base64url, a JSON object); the signature is
    // not examined. Nothing unless "sub" is a 64-bit integer (a JSON integer or a decimal text; the
    // result holds it as an integer) and "exp" a JSON number.
    static std::optional<nlohmann::json> decodeJWT(std::string_view token);

    // ---- region
    // The default region of the world list, nearest to the device's standard time zone offset.
    static ServerRegion getMyRegion();

    // ---- logging
    // Each value's text (or "null") followed by "; ".
    template <class... Ts>
    static std::string buildString(const Ts&... values);
    template <class... Ts>
    static void print(const Ts&... values) {
        writeDebugLog(buildString(values...));
    }
    template <class... Ts>
    static void printWarning(const Ts&...) {}

    // ---- screen elements
    // Destroys (at the end of the frame) every child of parent from index skipFirstN on.
    static void clearChildren(engine::GameObject* parent, int32_t skipFirstN);
    static void setChildrenActive(engine::GameObject* parent, int32_t skipFirstN, bool activate);

    // ---- links (through the platform's link opener)
    // The players' public chat server invite; false when none is set or it cannot be opened.
    static bool openDiscord();
    // The app's own store page, "market://details?id=" + package id; false when no id is set.
    static bool openStoreAppEntry();
    // Both are settings of the build: an http(s) invite address and the app's package id (letters,
    // digits, '.' and '_'). Values of another form are not stored.
    static void setLinkSettings(std::string discordInvite, std::string storePackageId);

    // ---- shared random source for decorative picks (main thread)
    static std::mt19937& prng();

    // ---- wiring
    // The language texts behind getDaysAgo and printList; the localisation component installs its
    // lookup when it wakes. Without one, a key stands for itself.
    static void setTextSource(std::function<std::string(std::string_view key)> source);
    static std::string languageText(std::string_view key);

    // The text of one value as logs and lists show it.
    template <class T>
    static std::string textOf(const T& value);

    // Equal keys compare equal (a sound strict weak ordering); NaN sorts before every number. Sorted
    // lists that keep equal keys insert at the lower bound so that a new entry goes before equal ones;
    // see SortedDuplicateList.
    template <class T>
    struct DuplicateKeyComparer {
        // Ascending three-way comparison: negative, 0 or positive.
        static int Compare(const T& x, const T& y) { return less(x, y) ? -1 : (less(y, x) ? 1 : 0); }
        bool operator()(const T& x, const T& y) const { return less(x, y); }
        static bool less(const T& x, const T& y) {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(x)) return !std::isnan(y);
                if (std::isnan(y)) return false;
            }
            return x < y;
        }
    };

private:
    static void writeDebugLog(const std::string& line);
    static void dropNullMembers(nlohmann::json& j);
    static std::string dumpCompact(const nlohmann::ordered_json& j);
};

// ---- templates

template <class T>
std::string Utils::textOf(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return "null";
    } else if constexpr (std::is_pointer_v<T>) {
        if (!value) return "null";
        if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(value);
        } else {
            return textOf(*value);
        }
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        if (!value.has_value()) return "null";
        return textOf(*value);
    } else if constexpr (requires { value.toString(); }) {
        return value.toString();
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

template <class T>
std::string Utils::printList(const std::vector<T>& list) {
    std::string out;
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        out += textOf(list[i]);
        if (i + 2 < n) {
            out += ", ";
        } else if (i + 2 == n) {
            out += ", " + languageText("and") + " ";
        }
    }
    return out;
}

template <class T>
std::string Utils::encodeSingle(const T& value) {
    return encodeTuple(value);
}

template <class... Ts>
std::string Utils::encodeTuple(const Ts&... values) {
    // Ordered, so that "Item10" follows "Item9".
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    int index = 0;
    auto add = [&](const auto& v) {
        nlohmann::json item = v;
        dropNullMembers(item);
        ++index;
        if (!item.is_null()) body["Item" + std::to_string(index)] = nlohmann::ordered_json(std::move(item));
    };
    (add(values), ...);
    return dumpCompact(body);
}

template <class... Ts>
std::string Utils::buildString(const Ts&... values) {
    std::string out;
    ((out += textOf(values), out += "; "), ...);
    return out;
}
