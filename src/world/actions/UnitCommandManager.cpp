/*
 * Keeps the order on each of my units in step with the server. An order is written to or removed
 * from the unit first, then its request joins that unit's line in requestLines, where sendInTurn
 * and sendNext let one request out at a time. The answer callback either restores the previous
 * order or applies what follows from acceptance: new storages after an upgrade, and the cleared
 * order on the other side of a ship. init has to run after each world load, since it empties the
 * lines and sizes the cycle that getNextFreeUnit walks.
 */
#include "world/actions/UnitCommandManager.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "world/actions/InGameControllers.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/model/TransportUnit.h"
#include "world/rules/ConfigManager.h"

namespace {

void report(std::string_view route, std::string_view what);

// Accepts null, because a unit without a previous order passes a null oldCommand.
bool isUpgrade(const UnitCommand* c) {
    return c && c->commandType == UnitCommand::CommandType::UPGRADE;
}

// Without a hook or a selection the optional is empty and compares unequal to every id, so the
// result is false.
bool selected(int64_t unitId) {
    const auto& h = UnitCommandManager::hooks;
    const std::optional<int64_t> id = h.selectedEntityId ? h.selectedEntityId() : std::nullopt;
    return id == unitId;
}

void hideUnitCommands() {
    if (UnitCommandManager::hooks.hideUnitCommands) UnitCommandManager::hooks.hideUnitCommands();
}

// {"Item1": {"Item1": ms, "Item2": storages}}: a malformed one is reported and changes nothing.
void takeStorages(const WebanswerSmall& answer, const char* route) {
    // Parsing runs with exceptions off: malformed text gives a discarded value, which is not an
    // object, so the iterator becomes end() and is not dereferenced below.
    const auto doc = nlohmann::json::parse(answer.text.value_or(""), nullptr, false);
    const auto it = doc.is_object() ? doc.find("Item1") : doc.end();
    if (it == doc.end() || !ResourceManager::setGlobalResourceStorageRaw(*it))
        report(route, "answer without the global storages");
}

// The exception is only built and handed over, not thrown, so the caller carries on after
// reporting.
void report(std::string_view route, std::string_view what) {
    MyTaskManager::reportException(std::runtime_error(std::string(route) + ": " + std::string(what)));
}

// Falls back to showing the key itself when no language storage is loaded.
void warn(const char* key) {
    if (!G::S || !G::S->toastManager) return;
    G::S->toastManager->postWarningMessage(G::S->languageStorage ? G::S->languageStorage->getText(key) : key);
}

}  // namespace

void UnitCommandManager::init() {
    requestLines.clear();
    const LocalMe& me = PlayerManager::getMyself();
    const auto units = me.units ? static_cast<int32_t>(me.units->size()) : 0;
    // The iterator takes the highest index, not the count: 5 units give 4, and no units give -1.
    allMyUnitsIterator = RotatingIndex(units - 1);
}

// The pointer leads into my unit list, so the answer callbacks look the unit up again by id
// instead of keeping it from sending to answer.
Player::RealtimeUnit* UnitCommandManager::myUnit(int64_t unitId) {
    LocalMe& me = PlayerManager::getMyself();
    return me.units ? me.units->tryGet(unitId) : nullptr;
}

std::shared_ptr<UnitCommand> UnitCommandManager::getCurrentCommand(int64_t unitId) {
    const Player::RealtimeUnit* unit = myUnit(unitId);
    return unit ? unit->command : nullptr;
}

void UnitCommandManager::redrawOrders(bool hideFirst) {
    if (hideFirst) hideUnitCommands();
    if (hooks.redisplaySelectedEntityCommand) hooks.redisplaySelectedEntityCommand();
}

void UnitCommandManager::sendNewUnitCommand(std::shared_ptr<UnitCommand> command) {
    Player::RealtimeUnit* unit = command ? myUnit(command->uniqueid) : nullptr;
    if (!unit) return report("setUnitCommand", "not an order for a unit of mine");
    // Kept alive by the callback below, so that a refusal can restore it; null when the unit had
    // no order.
    std::shared_ptr<UnitCommand> oldCommand = unit->command;
    unit->command = command;
    if (command->commandType != UnitCommand::CommandType::MOVE) redrawOrders(false);
    const PlayerEntityType type = unit->t;
    if (G::S && G::S->reportingSetup)
        G::S->reportingSetup->logEvent(
            "setUnitCommand",
            {{"entityType", enumName(type)}, {"commandType", commandTypeName(command->commandType)}});
    // Captures the order itself, as its address is what tells later whether the unit still holds
    // this order or a newer one.
    auto onAnswer = [command, oldCommand, type](const WebanswerSmall& answer) {
        Player::RealtimeUnit* unit = myUnit(command->uniqueid);
        if (!answer.asExpected()) {
            // A late refusal must not undo an order given after this one.
            if (!unit || unit->command != command) return;
            unit->command = oldCommand;
            // The drawing follows the selected entity only, so a refusal for another unit changes
            // data but not the display.
            if (selected(command->uniqueid)) {
                hideUnitCommands();
                if (oldCommand) redrawOrders(false);
            }
            return;
        }
        // The old order counts too: replacing an upgrade with, say, a move also brings an answer
        // with my storages.
        if (isUpgrade(command.get()) || isUpgrade(oldCommand.get())) takeStorages(answer, "setUnitCommand");
        // Runs only after acceptance, so a refused order leaves the orders on the other side of
        // the ship alone. Listeners of commandAccepted are called afterwards and see the cleared
        // state.
        clearOtherSideOfShip(*command, type);
        commandAccepted.invoke(*command);
    };
    sendInTurn(command->uniqueid, {"setUnitCommand", command->toJson().dump(), std::move(onAnswer)});
}

// Works in two directions. If the ordered unit is a transporter, the orders of its cargo go;
// otherwise, if the unit is loaded on a ship, the ship's order goes. The changes are local and
// send no request. The player is warned only when an order was really there to clear.
void UnitCommandManager::clearOtherSideOfShip(const UnitCommand& command, PlayerEntityType type) {
    auto entityById = [](Int2D hex, int64_t id) {
        return hooks.entityById ? hooks.entityById(hex, id) : nullptr;
    };
    auto clear = [](int64_t id) {
        if (Player::RealtimeUnit* u = myUnit(id)) u->command = nullptr;
    };
    if (ConfigManager::getUnitSeriesConfig(type).isTransporter()) {
        // The cast also yields null when the map has no such entity, and then nothing is cleared.
        auto* ship = dynamic_cast<TransportUnit*>(entityById(command.startpoint, command.uniqueid));
        if (!ship) return;
        const bool cargoOrdered = std::any_of(ship->a.begin(), ship->a.end(), [](const auto& cargo) {
            return cargo && getCurrentCommand(cargo->e().i);
        });
        if (!cargoOrdered) return;
        warn("warning-loaded-commands-aborted");
        for (const auto& cargo : ship->a)
            if (cargo) clear(cargo->e().i);
        return redrawOrders(true);
    }
    const std::vector<TransportUnit*> ships =
        hooks.shipsAt ? hooks.shipsAt(command.startpoint) : std::vector<TransportUnit*>{};
    // A loaded unit may not be found as an entity of its own on the hex, so the cargo of the ships
    // there is searched for its id as well.
    auto* asUnit = dynamic_cast<IUnit*>(entityById(command.startpoint, command.uniqueid));
    for (const TransportUnit* s : ships)
        for (const auto& cargo : s->a)
            if (!asUnit && cargo && cargo->e().i == command.uniqueid) asUnit = cargo.get();
    if (!asUnit || !asUnit->isLoadedOnShip()) return;
    TransportUnit* ship = ships.empty() ? nullptr : ships.front();
    if (!ship || !getCurrentCommand(ship->i)) return;
    warn("warning-transportship-command-aborted");
    clear(ship->i);
    redrawOrders(true);
}

void UnitCommandManager::deleteUnitCommand(Int2D position, int64_t unitId) {
    hideUnitCommands();
    Player::RealtimeUnit* unit = myUnit(unitId);
    if (!unit) return report("deleteUnitCommand", "not a unit of mine");
    // Held for the callback, which puts it back on refusal and needs its type to know whether the
    // answer carries storages.
    std::shared_ptr<UnitCommand> oldCommand = std::move(unit->command);
    unit->command = nullptr;
    auto onAnswer = [unitId, oldCommand](const WebanswerSmall& answer) {
        if (answer.asExpected()) {
            if (isUpgrade(oldCommand.get())) takeStorages(answer, "deleteUnitCommand");
            return;
        }
        Player::RealtimeUnit* unit = myUnit(unitId);
        // Only while nothing newer was ordered since the deletion.
        if (!unit || unit->command) return;
        unit->command = oldCommand;
        if (selected(unitId)) redrawOrders(false);
    };
    sendInTurn(unitId, {"deleteUnitCommand", Utils::encodeTuple(position, unitId), std::move(onAnswer)});
}

void UnitCommandManager::sendInTurn(int64_t unitId, UnitRequest request) {
    // Creates an empty line on the first request for this unit. Resetting a line whose sender is
    // gone also drops the requests that waited behind it.
    UnitRequestLine& line = requestLines[unitId];
    // The answer to a request of a scene that is gone never comes: that request is over.
    if (line.inFlight && !line.sender.alive()) line = {};
    line.waiting.push_back(std::move(request));
    sendNext(unitId);
}

// Called after queueing and again after each answer. With orders A and B given to one unit, A goes
// out at once and B waits; A's answer frees the line, A's callback runs, then B is sent. An idle
// line is erased, so the map holds only units with requests under way.
void UnitCommandManager::sendNext(int64_t unitId) {
    const auto it = requestLines.find(unitId);
    if (it == requestLines.end() || it->second.inFlight) return;
    UnitRequestLine& line = it->second;
    InGameControllers* scene = InGameControllers::current;
    // Without a scene nothing can be sent, so the waiting requests are discarded with the line.
    if (line.waiting.empty() || !scene) {
        requestLines.erase(it);
        return;
    }
    UnitRequest request = std::move(line.waiting.front());
    line.waiting.pop_front();
    // Marked before the request goes out, so that a further order for this unit queues behind it.
    line.inFlight = true;
    line.sender = scene->lifeToken();
    scene->requestWithCallbackOnMe(
        false, request.route,
        [unitId, callback = std::move(request.callback)](const WebanswerSmall& answer) {
            // The line is free before the callback runs, which may itself order this unit again.
            if (const auto line = requestLines.find(unitId); line != requestLines.end())
                line->second.inFlight = false;
            // If the callback orders this unit again, sendInTurn already sends the front of the
            // line; the sendNext below then finds it in flight and returns.
            if (callback) callback(answer);
            sendNext(unitId);
        },
        std::move(request.body));
}

Player::RealtimeUnit* UnitCommandManager::getNextFreeUnit() {
    LocalMe& me = PlayerManager::getMyself();
    if (!me.units || me.units->empty()) return nullptr;
    auto at = [&](int32_t i) -> Player::RealtimeUnit* {
        // The iterator's maximum was set in init and the list may have shrunk since; an index past
        // the end counts as no free unit.
        if (i < 0 || static_cast<size_t>(i) >= me.units->size()) return nullptr;
        auto it = me.units->begin();
        std::advance(it, i);
        return &it->second;
    };
    // The start index is tested apart because the loop ends on reaching it again. With 4 units and
    // a start of 2, the order is 2, 3, 0, 1; a full round leaves the iterator at 2, so the next
    // call begins at 3.
    const int32_t start = allMyUnitsIterator.getNext();
    if (Player::RealtimeUnit* u = at(start); u && !u->command) return u;
    for (int32_t i = allMyUnitsIterator.getNext(); i != start; i = allMyUnitsIterator.getNext())
        if (Player::RealtimeUnit* u = at(i); u && !u->command) return u;
    return nullptr;
}
