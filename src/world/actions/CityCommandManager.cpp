#include "world/actions/CityCommandManager.h"

#include <stdexcept>
#include <string>

#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "world/actions/DataController.h"
#include "world/actions/InGameControllers.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

RealtimeCity* myCity(int64_t cityId) {
    auto* state = GameStateLoader::currState.get();
    auto* record = state ? state->players.tryGet(PlayerManager::myPlayerId()) : nullptr;
    auto* me = record ? dynamic_cast<LocalMe*>(record->get()) : nullptr;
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
