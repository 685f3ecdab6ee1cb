#pragma once

#include "engine/Component.h"
#include "engine/Event.h"

// Fires toCall every repeatTime seconds of frame time, at most once per frame; periods missed in a
// long frame are made up on the following frames, one per frame.
class Repeater : public engine::Component {
public:
    void update(float dt) override;
    // Fires on the next frame.
    void reset() { cooldown = 0.0f; }

    engine::Event<> toCall;   // bound by the scene builder
    float repeatTime = 0.0f;  // seconds, set by the scene builder

private:
    float cooldown = 0.0f;
};
