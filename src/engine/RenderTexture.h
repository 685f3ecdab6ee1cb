#pragma once

#include "engine/math/Color.h"

namespace engine {

// A texture a camera or a video player renders into, as data: what it shows after its last clear. A
// clear goes to the active texture, as the renderer's target would, so a caller that clears one sets
// it active and puts the previous one back.
class RenderTexture final {
public:
    // The target of clear(); null: the screen.
    static inline RenderTexture* active = nullptr;

    // The active texture filled with colour; nothing when none is active.
    static void clearActive(Color colour) {
        if (active) active->fill = colour;
    }

    Color fill = Color::clear;  // what the texture shows
};

}  // namespace engine
