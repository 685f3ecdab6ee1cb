#pragma once

#include "engine/Component.h"
#include "engine/math/Color.h"

namespace engine {

// A light of the scene, kept as data for a renderer.
class Light final : public Component {
public:
    enum class Type { DIRECTIONAL, POINT, SPOT };
    enum class Shadows { NONE, HARD, SOFT };

    Type type = Type::DIRECTIONAL;
    Color color = Color::white;
    float intensity = 1.0f;
    Shadows shadows = Shadows::SOFT;

    // In the engine's list of drawn components while enabled on an active object.
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
