#pragma once

#include "engine/Component.h"

// Moves its object up and down between its start height and maxOffset above it, turning at each end.
class FlyUpAndDown final : public engine::Component {
public:
    void update(float dt) override;

    float maxOffset = 6.f;
    float currOffset = 0.f;
    float speed = 4.f;  // units per s
    float dir = 1.f;    // 1 up, -1 down
};
