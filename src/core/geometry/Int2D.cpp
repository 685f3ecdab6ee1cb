/*
 * Converts coordinates to and from text, with the JSON hooks built on the same reader and writer.
 * Parsing consumes a string view from the front, one component at a time, and reports failure as
 * an empty optional; only from_json turns that into an exception.
 */
#include "core/geometry/Int2D.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace {

// One decimal 32-bit integer with an optional leading sign at the front of text; advances text past it.
std::optional<int32_t> readComponent(std::string_view& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = i;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // A sign alone or an empty text has no digits. Past this check text is not empty, so reading
    // text[0] below is valid.
    if (digits == i) return std::nullopt;
    // from_chars takes a leading '-' but not '+'.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, text.data() + digits, value);
    // Rejects numbers outside 32 bits, such as 2147483648, instead of cutting them down.
    if (ec != std::errc() || ptr != text.data() + digits) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

}  // namespace

std::string Int2D::toString() const {
    return "[ X: " + std::to_string(x) + " - Y: " + std::to_string(y) + " ]";
}

std::string Int2D::toText() const {
    return std::to_string(x) + "-" + std::to_string(y);
}

std::optional<Int2D> Int2D::tryParse(std::string_view text) {
    // For "-3--5" this takes -3 and leaves "--5"; the separator is removed next, and the second
    // read takes -5.
    auto first = readComponent(text);
    if (!first || text.empty() || text.front() != '-') return std::nullopt;
    text.remove_prefix(1);
    auto second = readComponent(text);
    if (!second) return std::nullopt;
    // Older writers may have appended further "-" parts; they carry nothing.
    if (!text.empty() && text.front() != '-') return std::nullopt;
    return Int2D{*first, *second};
}

std::optional<Int2D> Int2D::fromJson(const nlohmann::json& j) noexcept {
    // get_ref throws on another JSON type, which would end the program inside this noexcept
    // function.
    if (!j.is_string()) return std::nullopt;
    return tryParse(j.get_ref<const std::string&>());
}

void to_json(nlohmann::json& j, const Int2D& v) {
    j = v.toText();
}

void from_json(const nlohmann::json& j, Int2D& v) {
    auto parsed = Int2D::fromJson(j);
    // Thrown before v is assigned, so a failed read leaves the target unchanged.
    if (!parsed) throw nlohmann::json::type_error::create(302, "hex coordinate: expected text \"x-y\"", &j);
    v = *parsed;
}
