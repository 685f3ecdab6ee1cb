#pragma once

#include "core/geometry/RotatingIndex.h"
#include "world/model/UnitCommand.h"

// The unit orders of the own player. So far the record of one order (`UnitCommand`) and the cycle
// over the own units that a world load resets.
class UnitCommandManager {
public:
    // Picks the next own unit without an order; its maximum is the number of own units minus 1.
    static inline RotatingIndex allMyUnitsIterator{-1};

    // Main thread, at the end of every world load: the cycle over my units as loaded. Throws when my
    // own record is not loaded.
    static void init();

    using UnitCommand = ::UnitCommand;
};
