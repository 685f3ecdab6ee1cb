#pragma once

#include "engine/Component.h"
#include "engine/math/Gradient.h"

namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The pulsing health slider of the fight preview: its value and colour show the health after the
// fight, its image fading in and out between two alphas. The selected-unit panel owns and drives it.
// Main thread.
class AlphaChangingForSliderColor final : public engine::Component {
public:
    // The slider's value = newhealth; the image's colour = gradient(newhealth - healthSubtract).
    void updateHealthbar(float newhealth, float healthSubtract);

    // An unset image becomes the own one.
    void start() override;
    // Alpha towards the bound of the direction, flipping at it.
    void update(float dt) override;

    engine::GameObject* slider = nullptr;  // holds the slider
    engine::Gradient gradient;
    engine::Image* image = nullptr;
    float minAlphaValue = 0.1f;
    float maxAlphaValue = 1.f;
    float speed = 0.5f;  // alpha per s
    float currentAlphaValue = 0.f;
    bool isFadingIn = true;
};
