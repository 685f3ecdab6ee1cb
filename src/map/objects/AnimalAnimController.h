#pragma once

#include "engine/Component.h"

// Lets a herd of animals move out of step: every animator below its object gets its own speed.
class AnimalAnimController final : public engine::Component {
public:
    static constexpr float MIN_SPEED = 0.6f;
    static constexpr float MAX_SPEED = 1.2f;

    void start() override;
};
