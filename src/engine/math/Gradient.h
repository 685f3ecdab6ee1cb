#pragma once

#include <vector>

#include "engine/math/Color.h"

namespace engine {

// A colour ramp over 0..1 as data: colour keys and alpha keys, each at a time in 0..1, blended
// linearly between neighbouring keys and held flat before the first and after the last. Without keys
// it is opaque white.
class Gradient {
public:
    struct ColorKey {
        Color color;  // its alpha is ignored
        float time = 0.f;
    };
    struct AlphaKey {
        float alpha = 1.f;
        float time = 0.f;
    };

    Gradient() = default;
    Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas);

    // The keys are kept sorted by time; times are clamped to 0..1.
    void setKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas);
    const std::vector<ColorKey>& colorKeys() const { return colors; }
    const std::vector<AlphaKey>& alphaKeys() const { return alphas; }

    // The colour at t, clamped to 0..1.
    Color evaluate(float t) const;
    Color operator()(float t) const { return evaluate(t); }

private:
    std::vector<ColorKey> colors;
    std::vector<AlphaKey> alphas;
};

}  // namespace engine
