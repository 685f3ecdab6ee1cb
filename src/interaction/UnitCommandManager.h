#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"
#include "core/geometry/RotatingIndex.h"

namespace jsonread {
struct Path;
}

// The unit orders of the own player. So far the record of one order, as the world server keeps it with
// the unit and the player records carry it, and the cycle over the own units that a world load resets.
class UnitCommandManager {
public:
    // Picks the next own unit without an order; its maximum is the number of own units minus 1.
    static inline RotatingIndex allMyUnitsIterator{-1};

    // Main thread, at the end of every world load: the cycle over my units as loaded. Throws when my
    // own record is not loaded.
    static void init();

    struct UnitCommand {
        enum class CommandType : int32_t {
            RANGEATTACK = 0,
            CITYSPAWN = 1,
            MOVE = 2,
            DELETE = 3,
            UPGRADE = 4,
            SLEEPING = 5
        };

        CommandType commandType = CommandType::RANGEATTACK;
        std::vector<Int2D> moveTo;  // the planned path; its last entry is the destination of a MOVE
        Int2D destination;          // the target hex of a RANGEATTACK

        // Keys are the field names, hexes as "x-y"; throws jsonread::ReadError.
        static UnitCommand fromJson(const nlohmann::json& j, const jsonread::Path& p);
    };
};
