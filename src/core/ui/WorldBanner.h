#pragma once

#include "engine/Component.h"

// Keeps a world-space UI tree (a banner over a city or a pirate base) readable from the map camera:
// each late frame it faces the way the main camera looks and keeps its own world size, whatever the
// turn and scale of the model it is attached to. On the tree's root object.
class WorldBanner final : public engine::Component {
public:
    float worldScale = 1.f;  // world units per canvas unit

    void lateUpdate(float dt) override;
};
