#include "menus/city/GoldenPassMenu.h"

#include <tuple>

#include "account/GlobalMeManager.h"
#include "core/app/G.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

LocalMe* myself() {
    auto* state = GameStateLoader::currState.get();
    auto* record = state ? state->players.tryGet(PlayerManager::myPlayerId()) : nullptr;
    return record ? dynamic_cast<LocalMe*>(record->get()) : nullptr;
}

}  // namespace

void GoldenPassMenu::pointQuestDone(GoldenPassActionType actionType) {
    LocalMe* me = myself();
    if (!me) return;
    const auto& perAction = ConfigManager::tables().goldenPassLootConfig.pointsPerAction;
    const auto k = static_cast<size_t>(actionType);
    if (k < perAction.size()) std::get<2>(me->pass) += perAction[k];
    updateLootAvailableIndicator();
}

void GoldenPassMenu::updateLootAvailableIndicator() {
    const LocalMe* me = myself();
    if (!me) {
        lootAvailableIndicatorShown = false;
        return;
    }
    const auto& config = ConfigManager::tables().goldenPassLootConfig;
    const int32_t points = std::get<2>(me->pass);
    const int32_t reached = config.pointsPerLevel > 0 ? points / config.pointsPerLevel : 0;
    const int32_t lastFree = std::get<1>(me->pass);
    int32_t belowReached = 0, claimed = 0;
    for (const auto& level : config.levelList) {
        if (!level.rewardNonPremium) continue;
        if (level.id < reached) ++belowReached;
        if (level.id <= lastFree) ++claimed;
    }
    const bool paid = G::S && G::S->globalMeManager && G::S->globalMeManager->myGoldenPassStatus();
    lootAvailableIndicatorShown = belowReached > claimed || (paid && std::get<3>(me->pass) < reached - 1);
}
