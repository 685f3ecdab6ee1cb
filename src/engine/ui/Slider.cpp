/*
 * Keeps a slider's value legal: a change of value, limit or rounding mode goes through fit, and
 * setValue raises the event only if the result differs.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

namespace engine {

float Slider::fit(float v) const {
    // Comparisons with NaN are false, so std::clamp would let it through.
    if (std::isnan(v)) v = std::min(lo, hi);
    v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    // With no whole number inside the range the value stays as clamped.
    const float firstWhole = std::ceil(std::min(lo, hi)), lastWhole = std::floor(std::max(lo, hi));
    // Rounding can leave the range again: in 0.5..2.7, 2.6 rounds to 3 and is clamped back to 2.
    if (whole && firstWhole <= lastWhole) v = std::clamp(Mathf::round(v), firstWhole, lastWhole);
    return v;
}

void Slider::setValue(float v) {
    const float next = fit(v);
    if (next == current) return;
    current = next;
    onValueChanged.invoke(current);
}

void Slider::setMinValue(float v) {
    lo = v;
    setValue(current);
}

void Slider::setMaxValue(float v) {
    hi = v;
    setValue(current);
}

void Slider::setWholeNumbers(bool on) {
    whole = on;
    setValue(current);
}

float Slider::normalizedValue() const {
    if (lo == hi) return 0.f;
    return Mathf::inverseLerp(lo, hi, current);
}

void Slider::setNormalizedValue(float t) {
    setValue(Mathf::lerp(lo, hi, t));
}

}  // namespace engine
