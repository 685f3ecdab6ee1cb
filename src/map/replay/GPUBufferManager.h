#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"

// The shader buffers of what the player knows and sees of the map. So far nothing is drawn, so
// nothing is written; the calls mark where the map view and the timeline feed them. Main thread.
class GPUBufferManager {
public:
    static void onTickChange() {}
    // Full vision within rings of center at (round index, tick), between a start and a finish per round.
    static void startWritingFullVision(int32_t /*roundIndex*/) {}
    static void addFullVision(int32_t /*roundIndex*/, int32_t /*tick*/, Int2D /*center*/, int32_t /*rings*/) {
    }
    static void finishWritingFullVision(int32_t /*roundIndex*/) {}
};
