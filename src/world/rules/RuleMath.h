#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Conversions of formula results to integers. Values from the document can push a product beyond the
// integer range (or make it NaN); converting such a float directly is undefined, so these saturate and
// take NaN as 0.
namespace rulemath {

template <class I>
I saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (v >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Nearest integer, halves to the even neighbour, of the value widened to double.
inline int32_t roundHalfEven(float v) {
    double d = static_cast<double>(v);
    if (!std::isfinite(d)) return saturate<int32_t>(d);
    // The IEEE remainder rounds the quotient half to even, whatever the current rounding mode.
    return saturate<int32_t>(d - std::remainder(d, 1.0));
}

inline int32_t truncToInt32(double v) {
    return saturate<int32_t>(std::trunc(v));
}
inline int64_t truncToInt64(double v) {
    return saturate<int64_t>(std::trunc(v));
}
inline int32_t ceilToInt32(double v) {
    return saturate<int32_t>(std::ceil(v));
}
inline int32_t floorToInt32(double v) {
    return saturate<int32_t>(std::floor(v));
}

}  // namespace rulemath
