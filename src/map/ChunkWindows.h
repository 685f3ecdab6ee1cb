#pragma once

#include <array>

#include "core/geometry/Int2D.h"

// The chunks of the active window, as offsets from the chunk under the camera. Lies at the map's root
// so that the fade-in can count the window's chunks without knowing the streaming that fills it.
inline constexpr std::array<Int2D, 12> ACTIVE_CHUNK_OFFSETS = {
    Int2D{-1, 2}, Int2D{0, 2}, Int2D{1, 2},  Int2D{2, 2}, Int2D{-1, 1}, Int2D{0, 1},
    Int2D{1, 1},  Int2D{2, 1}, Int2D{-1, 0}, Int2D{0, 0}, Int2D{1, 0},  Int2D{2, 0}};
