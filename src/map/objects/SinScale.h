#pragma once

#include "engine/Component.h"
#include "engine/math/Vector3.h"

// Pulses its object's size: scale = the scale it started with x (1 + scaleFactor x sin(t x speed)),
// t the game time in s.
class SinScale final : public engine::Component {
public:
    void start() override;
    void update(float dt) override;

    float speed = 1.f;
    float scaleFactor = 1.f;
    engine::Vector3 originalScale = engine::Vector3::one;
};
