#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/math/Color.h"

namespace engine {
class RectTransform;
class Slider;
}  // namespace engine

// The drawn part of a display slider (a health bar): a backing over the slider's rectangle and a fill
// from its left edge as wide as the slider's value is far into its range. On the slider's object.
class SliderFill final : public engine::Component {
public:
    void onEnable() override;
    void onDisable() override;

    // Backing and fill on the slider's object; the slider takes no taps (it only shows a value).
    static SliderFill* build(engine::Slider& slider, engine::Color fill);

private:
    void follow();

    engine::Slider* slider = nullptr;
    engine::RectTransform* fillRect = nullptr;
    engine::Event<float>::Subscription changed;  // held while enabled
};
