#pragma once

#include "engine/Component.h"

// Removes its object once it has lived lifeTime seconds of frame time.
class SelfDestroy final : public engine::Component {
public:
    float lifeTime = 0.f;  // seconds
    float timeOver = 0.f;  // seconds lived so far

    void update(float dt) override;
};
