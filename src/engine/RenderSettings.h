#pragma once

#include "engine/math/Color.h"

namespace engine {

// The lighting of one loaded scene that is not a light of its own: a fresh scene starts with these.
struct RenderSettings {
    Color ambientLight{0.212f, 0.227f, 0.259f, 1.0f};
    // The colour that real-time shadows tint baked light with.
    Color subtractiveShadowColor{0.42f, 0.478f, 0.627f, 1.0f};
};

}  // namespace engine
