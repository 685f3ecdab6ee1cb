#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/RotatingIndex.h"
#include "engine/Event.h"
#include "engine/LifeToken.h"
#include "world/model/Player.h"
#include "world/model/UnitCommand.h"

class PlayerEntity;
class TransportUnit;
class WebanswerSmall;

// The orders of my own units: each is stored on the unit at once and then sent to the world server,
// which confirms it or has it undone. The requests about one unit go out one after the other, each
// once the previous one's answer is in, so that the server takes them in the order the player gave
// them and keeps the order the client shows. The requests go out through the in-game scene's
// controllers (InGameControllers) and are answered only while it lives. Static; main thread only.
class UnitCommandManager {
public:
    using UnitCommand = ::UnitCommand;

    // What the orders ask and tell the map input, a layer above; installLayerHooks() fills them. An
    // unset hook, or one without a map input to ask, does nothing and finds nothing.
    struct Hooks {
        // The id of the entity the map has selected; none when nothing is.
        std::function<std::optional<int64_t>()> selectedEntityId;
        // Hides the drawn orders, and draws the selected entity's order again.
        std::function<void()> hideUnitCommands;
        std::function<void()> redisplaySelectedEntityCommand;
        // The entity of that id on that hex, and the transport ships on a hex, as the map holds them.
        std::function<PlayerEntity*(Int2D hex, int64_t id)> entityById;
        std::function<std::vector<TransportUnit*>(Int2D hex)> shipsAt;
    };
    static inline Hooks hooks;

    // Picks the next own unit without an order; its maximum is the number of own units minus 1.
    static inline RotatingIndex allMyUnitsIterator{-1};
    // Raised on the main thread when the world server accepted an order, with that order.
    static inline engine::Event<const UnitCommand&> commandAccepted;

    // Main thread, at the end of every world load: the cycle over my units as loaded, and no request
    // of an earlier scene waiting. Throws when my own record is not loaded.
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
    struct UnitRequest {
        std::string route, body;
        std::function<void(const WebanswerSmall&)> callback;
    };
    // The requests about one unit: at most one in flight, the rest waiting in the order given.
    struct UnitRequestLine {
        bool inFlight = false;
        engine::LifeToken sender;  // the in-game registry that sent the one in flight
        std::deque<UnitRequest> waiting;
    };
    static inline std::map<int64_t, UnitRequestLine> requestLines;

    // Sends the request when nothing about the unit is in flight, else queues it behind.
    static void sendInTurn(int64_t unitId, UnitRequest request);
    static void sendNext(int64_t unitId);
    static Player::RealtimeUnit* myUnit(int64_t unitId);
    static void redrawOrders(bool hideFirst);
    // A ship and its cargo never both keep an order: the later order clears the other side's.
    static void clearOtherSideOfShip(const UnitCommand& command, PlayerEntityType type);
};
