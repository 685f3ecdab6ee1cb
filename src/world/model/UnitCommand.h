#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"

namespace jsonread {
struct Path;
}

// One unit order, as the world server keeps it with the unit and the player records carry it. The
// unit orders name it `UnitCommandManager::UnitCommand`. Fields in the order of the JSON keys.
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
    int64_t uniqueid = 0;  // the ordered unit
    Int2D startpoint;      // the unit's hex when the order was given
    Int2D destination;     // the target hex of a RANGEATTACK; (0, 0) for the other kinds
    // The path of a MOVE, each hex next to the one before, the first next to startpoint (which is
    // not included); no path for the other kinds.
    std::optional<std::vector<Int2D>> moveTo;
    float speedOverride = 0.0f;  // never set by this client
    bool destroy = false;        // a warlord's MOVE into an enemy city destroys it instead

    // Every field but speedOverride; an absent path equals only an absent path.
    bool Equals(const UnitCommand& other) const;
    bool operator==(const UnitCommand& other) const { return Equals(other); }

    // "MOVE 70002 [ X: 3 - Y: 4 ] [ X: 0 - Y: 0 ]", for logs.
    std::string toString() const;

    // {"commandType":2,"uniqueid":..,"startpoint":"x-y","destination":"x-y","moveTo":[..],
    //  "speedOverride":0.0,"destroy":false}; "moveTo" left out without a path.
    nlohmann::ordered_json toJson() const;

    // Keys are the field names, hexes as "x-y"; throws jsonread::ReadError.
    static UnitCommand fromJson(const nlohmann::json& j, const jsonread::Path& p);
};

const char* commandTypeName(UnitCommand::CommandType type);
