#pragma once

#include "engine/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

// A value between a minimum and a maximum, optionally whole numbers. The value is always kept
// inside the range (the limits in either order) and, for whole numbers, rounded with halves to even.
class Slider final : public Selectable {
public:
    Event<float> onValueChanged;

    float value() const { return current; }
    float minValue() const { return lo; }
    float maxValue() const { return hi; }
    bool wholeNumbers() const { return whole; }

    // Each setter raises onValueChanged when the kept value changes.
    void setValue(float v);
    void setValueWithoutNotify(float v) { current = fit(v); }
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool on);

    // Position of the value in the range, 0..1; 0 for an empty range.
    float normalizedValue() const;
    void setNormalizedValue(float t);

private:
    float fit(float v) const;

    float lo = 0.f;
    float hi = 1.f;
    bool whole = false;
    float current = 0.f;
};

}  // namespace engine
