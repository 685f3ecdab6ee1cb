#pragma once

#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Rect.h"

namespace engine {

class GameObject;

// Clips the UI below its object to its rectangle: what lies outside is neither drawn nor hit by
// pointers. A scroll view's viewport carries one, so a list shows only the rows in view.
class RectMask2D final : public Component {
public:
    // The screen rectangle the object's graphics are clipped to: the intersection of every enabled mask
    // on it and above it, or nothing when none is.
    static std::optional<Rect> clipOf(const GameObject& obj);

    void onEnable() override;
    void onDisable() override;

private:
    static std::vector<const RectMask2D*>& enabledMasks();
};

}  // namespace engine
