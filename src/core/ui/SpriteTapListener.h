#pragma once

#include <functional>

#include "engine/Component.h"

// The tap target of a world-space sprite on the "UI" layer: the touch reader runs onTap when a touch
// begins on the sprite's collider while no UI widget lies under the touch.
class SpriteTapListener final : public engine::Component {
public:
    std::function<void()> onTap;  // none: the tap only counts as a touch on the interface
};
