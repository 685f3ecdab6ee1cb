#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"

// Sends the city command that is not a building action: the claim of the hex a city takes next
// round. Static; the answer is handled only while the in-game scene lives. Main thread only.
class CityCommandManager {
public:
    CityCommandManager() = delete;

    // Claims coord for my city cityId: nothing when it is the city's claimed hex already; otherwise
    // "claimFieldtoCity" (city hex, coord, the first owned hex next to coord or 0-0) goes out and a 200
    // answer makes coord the claimed hex.
    static void newFieldPrioRequest(int64_t cityId, Int2D coord);
};
