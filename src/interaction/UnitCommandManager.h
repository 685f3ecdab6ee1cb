#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry/RotatingIndex.h"
#include "engine/Event.h"
#include "world/model/Player.h"
#include "world/model/UnitCommand.h"

// The orders of my own units: each is stored on the unit at once and then sent to the world server,
// which confirms it or has it undone. Static; main thread only.
class UnitCommandManager {
public:
    using UnitCommand = ::UnitCommand;

    // Picks the next own unit without an order; its maximum is the number of own units minus 1.
    static inline RotatingIndex allMyUnitsIterator{-1};
    // Raised on the main thread when the world server accepted an order, with that order.
    static inline engine::Event<const UnitCommand&> commandAccepted;

    // Main thread, at the end of every world load: the cycle over my units as loaded. Throws when my
    // own record is not loaded.
    static void init();

    // The order stored on my unit with that id; null when it has none or is not mine.
    static std::shared_ptr<UnitCommand> getCurrentCommand(int64_t unitId);

    // Stores the order on my unit command.uniqueid (which must be in my units) and sends it. A refusal
    // puts the previous order back, but only while the unit still holds this very order.
    static void sendNewUnitCommand(std::shared_ptr<UnitCommand> command);

    // Removes the order of my unit on that hex and tells the server; a refusal puts it back while the
    // unit has had no newer order meanwhile.
    static void deleteUnitCommand(Int2D position, int64_t unitId);

    // The next unit of mine without an order, resuming after the previous pick; null when every unit
    // has one or I have none.
    static Player::RealtimeUnit* getNextFreeUnit();

private:
    static Player::RealtimeUnit* myUnit(int64_t unitId);
    static void redrawOrders(bool hideFirst);
    // A ship and its cargo never both keep an order: the later order clears the other side's.
    static void clearOtherSideOfShip(const UnitCommand& command, PlayerEntityType type);
};
