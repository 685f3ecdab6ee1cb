#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"
#include "engine/Component.h"

namespace engine {
class GameObject;
}

// Keeps a decal under a moving object in whole hex steps: the decal jumps to the hex the object is
// over (shifted by the offsets) only when the object enters another hex.
class GridDecalMovement final : public engine::Component {
public:
    void update(float dt) override;

    engine::GameObject* gridDecal = nullptr;  // set when the scene is built
    Int2D currBLposition{-1, -1};
    int32_t x_offset = 0;
    int32_t z_offset = 0;
};
