#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class VisualEffect;
}

// Effect preview: sends its event to the effects below it when it starts and then every delay
// seconds. Nothing else uses it. Main thread.
class PreviewEvent final : public engine::Component {
public:
    // Sends eventName to every effect.
    void TriggerEvent();
    // The effects in the children, as the editor gathers them.
    void gatherVisualEffects();

    void awake() override;
    // With at least one effect: the event now and every delay seconds.
    void start() override;

    std::string eventName = "Click";
    float delay = 2.f;  // s
    std::vector<engine::VisualEffect*> visualEffects;
};
