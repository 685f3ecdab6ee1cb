#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

class EntityContainer;

// Sits on a figure of a unit model, next to its animator: the figure's firing and fighting clips
// raise SPAWN_EVENT, and it launches the model's projectile at its own place and facing. Main
// thread.
class AnimAugmenter final : public engine::Component {
public:
    static constexpr const char* SPAWN_EVENT = "spawnProjectile";

    // The projectile, under the container's parent, fired by and dependent on the container.
    void spawnProjectile();

    void onEnable() override;
    void onDisable() override;
    // An unset container becomes the one on the parent object.
    void start() override;

    std::string projectile;  // template
    EntityContainer* container = nullptr;

private:
    engine::Event<const std::string&>::Subscription animationEvent;  // released in onDisable
};
