#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/math/Gradient.h"

namespace engine {
class Engine;
class Image;
class Slider;
class SpriteRenderer;
class Transform;
}  // namespace engine

// A health bar: on a canvas a slider with a tinted fill image, in the world a fill sprite that grows
// from the bottom. Its colour follows the gradient over the health 0..1. Main thread.
class HealthBar final : public engine::Component {
public:
    // The sprite fill's local y and height at full and at no health.
    static constexpr float PositionYFull = -0.15046f;
    static constexpr float PositionYEmpty = -2.40761f;
    static constexpr float HeightFull = 4.808732f;
    static constexpr float HeightEmpty = 0.2939833f;
    static constexpr float FILL_WIDTH = 5.12f;

    // newhealth 0..1.
    void updateHealthbar(float newhealth);

    // The world-space bar above a unit, under the name the asset registry gives it; once per engine.
    static void registerTemplate(engine::Engine& eng, const std::string& name);

    engine::Transform* fillTransform = nullptr;
    engine::Gradient gradient;
    engine::SpriteRenderer* fill = nullptr;
    engine::Image* fillC = nullptr;
    bool isCanvas = true;
    engine::Slider* slider = nullptr;
    float shownHealth = 1.f;  // the last value shown, 0..1
};
