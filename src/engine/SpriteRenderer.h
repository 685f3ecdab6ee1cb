#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine {

// Draws a sprite, by name, in the plane of its object: tinted, at a size in world units, with a
// material that it shares with every renderer naming the same one (empty: the default sprite
// material). A disabled renderer draws nothing.
class SpriteRenderer final : public Component {
public:
    std::string sprite;
    Color color = Color::white;
    Vector2 size{1.f, 1.f};
    std::string materialName;

    // In the engine's list of drawn components while enabled on an active object.
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
