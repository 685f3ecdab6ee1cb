#pragma once

#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
class VisualEffect;
}  // namespace engine

// Effect preview: on every key or mouse press it moves its effect object to the point under the mouse
// and sends "Click" to the effects in it. Nothing else uses it. Main thread.
class ClickManager final : public engine::Component {
public:
    static constexpr const char* CLICK_EVENT = "Click";

    // Collects the visual effects below the effect object.
    void start() override;
    void update(float dt) override;

    engine::GameObject* VFXPrefab = nullptr;
    std::vector<engine::VisualEffect*> visualEffects;
};
