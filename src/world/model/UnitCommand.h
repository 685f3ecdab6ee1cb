#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"

namespace jsonread {
struct Path;
}

// One unit order, as the world server keeps it with the unit and the player records carry it. The
// unit orders name it `UnitCommandManager::UnitCommand`.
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
