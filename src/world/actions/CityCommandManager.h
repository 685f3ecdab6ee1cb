#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/geometry/Int2D.h"

// Sends the city commands that are not building actions: the claim of the hex a city takes next
// round, and a city's new name. Static; the answers are handled only while the in-game scene lives.
// Main thread only.
class CityCommandManager {
public:
    CityCommandManager() = delete;

    // Claims coord for my city cityId: nothing when it is the city's claimed hex already; otherwise
    // "claimFieldtoCity" (city hex, coord, the first owned hex next to coord or 0-0) goes out and a 200
    // answer makes coord the claimed hex.
    static void newFieldPrioRequest(int64_t cityId, Int2D coord);

    // Renames my city cityId: "changeCityName" {"Item1": city hex, "Item2": name} goes out, and an
    // accepted answer gives the city (looked up again by its id) that name, then calls renamed.
    static void changeCityName(int64_t cityId, const std::string& name, std::function<void()> renamed);
};
