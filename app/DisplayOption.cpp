/*
 * Splits the text at its first "x" and accepts it only when both halves are complete decimal
 * numbers in range.
 */
#include "DisplayOption.h"

#include <charconv>

namespace DisplayOption {

namespace {

constexpr int MIN_SIDE = 16, MAX_SIDE = 8192;

std::optional<int> side(const char* first, const char* last) {
    int v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    // A half must be used up entirely: in "1280x720x2" the second half reads 720, stops at the
    // next "x", and the text is refused.
    if (ec != std::errc() || end != last || first == last || *first == '+' || v < MIN_SIDE || v > MAX_SIDE)
        return std::nullopt;
    return v;
}

}  // namespace

std::optional<Size> parseSize(const std::string& text) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const char* s = text.data();
    auto w = side(s, s + x), h = side(s + x + 1, s + text.size());
    if (!w || !h) return std::nullopt;
    return Size{*w, *h};
}

}  // namespace DisplayOption
