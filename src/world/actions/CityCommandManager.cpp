/*
 * Sends two commands for one of my cities and changes the local record only after the server has
 * accepted them. Both look the city up, build a body from its hex and send it through the current
 * InGameControllers. Their callbacks hold the city's id instead of a pointer and look it up
 * afresh, so an answer for a city that is gone changes nothing.
 */
#include "world/actions/CityCommandManager.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "world/actions/DataController.h"
#include "world/actions/InGameControllers.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

// Null both when my record is not loaded and when the city is not among mine; the callers treat
// the two cases alike.
RealtimeCity* myCity(int64_t cityId) {
    LocalMe* me = PlayerManager::findMyself();
    return me ? me->realtimeCities.tryGet(cityId) : nullptr;
}

}  // namespace

void CityCommandManager::newFieldPrioRequest(int64_t cityId, Int2D coord) {
    const RealtimeCity* city = myCity(cityId);
    if (!city) {
        MyTaskManager::reportException(
            std::runtime_error("newFieldPrioRequest: city " + std::to_string(cityId) + " is not mine"));
        return;
    }
    if (coord == city->claimedforNextRound) return;
    if (!InGameControllers::current) return;
    // Stays 0-0 when no owned hex touches coord; the claim is sent even then. With several
    // neighbours the first one in the order of cF is used.
    Int2D adjacent{0, 0};
    for (const Int2D& owned : city->cF) {
        if (Utils::adjacentFields_oddr(owned, coord)) {
            adjacent = owned;
            break;
        }
    }
    InGameControllers::current->requestWithCallbackOnMe(
        false, DataController::encodeRoute("claimFieldtoCity"),
        [cityId, coord](const WebanswerSmall& answer) {
            if (answer.responseCode != 200) return;
            // Looked up again: my record may have been replaced while the claim was on its way.
            if (RealtimeCity* claimed = myCity(cityId)) claimed->claimedforNextRound = coord;
        },
        Utils::encodeTuple(city->p, coord, adjacent));
}

void CityCommandManager::changeCityName(int64_t cityId, const std::string& name,
                                        std::function<void()> renamed) {
    const RealtimeCity* city = myCity(cityId);
    if (!city) {
        MyTaskManager::reportException(
            std::runtime_error("changeCityName: city " + std::to_string(cityId) + " is not mine"));
        return;
    }
    if (!InGameControllers::current) return;
    const nlohmann::json body = {{"Item1", city->p.toText()}, {"Item2", name}};
    InGameControllers::current->requestWithCallbackOnMe(
        false, "changeCityName",
        [cityId, name, renamed = std::move(renamed)](const WebanswerSmall& answer) {
            if (!answer.asExpected()) return;
            // By id: a reload replaces every city record before a late answer comes back.
            RealtimeCity* named = myCity(cityId);
            // renamed is called only after the name is stored, so it can read the new name from
            // the record. A rejected answer or a vanished city leaves it uncalled.
            if (!named) return;
            named->name = name;
            if (renamed) renamed();
        },
        body.dump());
}
