/*
 * Collects notices in one pass over my cities, explorers and research, each with its time, text
 * and channel. No value means that there is no unfinished world to ask, while an empty list means
 * that nothing was found in it.
 */
#include "world/model/WorldNotices.h"

#include <exception>

#include "account/AccountUi.h"
#include "core/net/MyTaskManager.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"

std::optional<std::vector<SystemNotificationManager::Notice>> dueNoticesOfLoadedWorld(int64_t now) {
    using SNM = SystemNotificationManager;
    const auto state = LoadedWorld::shared();
    if (!state || state->serverState == GameServerStatus::FINISHED) return std::nullopt;

    std::vector<SNM::Notice> out;
    try {
        LocalMe& me = PlayerManager::getMyself();
        // Shared by all cities: a settler notice takes its time from nextRoundAt, not from the
        // city, so a second one would only repeat the first.
        bool settlerScheduled = false;
        for (const auto& [cityId, city] : me.realtimeCities) {
            // A city gives at most one notice, timed by its last entry: with two queued the first
            // goes unannounced, and with three or more there is none.
            const auto queued = city.buildingInUpgrade.size();
            if (queued == 1 || queued == 2) {
                out.push_back({std::get<2>(city.buildingInUpgrade.back()),
                               AccountUi::text("buildingupgradenotification", {city.name}),
                               SNM::BUILDING_UPGRADE_CHANNEL});
            }
            if (!settlerScheduled && city.isTrainingLandUnit()) {
                const auto* barracks = city.getBuilding(BuildingType::BARRACKS);
                if (std::get<0>(*barracks->productionplace) == PlayerEntityType::SETTLER) {
                    out.push_back({state->nextRoundAt, AccountUi::text("settler-finished-notification"),
                                   SNM::GENERAL_CHANNEL});
                    settlerScheduled = true;
                }
            }
        }
        // Stops at the first match in list order, which need not be the expedition that ends
        // earliest.
        for (const auto& explorer : me.tuppi) {
            if (explorer.chestLoot && explorer.finishAt > now) {
                out.push_back(
                    {explorer.finishAt, AccountUi::text("expeditionnotification"), SNM::TUPPES_CHANNEL});
                break;
            }
        }
        if (!me.runningResearch.empty()) {
            const int64_t end = std::get<1>(me.runningResearch.back());
            // With now at 5000, an end of 6000 is left out and one of 6001 is announced.
            if (end - now > 1000)
                out.push_back({end, AccountUi::text("researchnotification"), SNM::RESEARCH_CHANNEL});
        }
    } catch (const std::exception& e) {
        // My record is missing from the loaded world: nothing of mine to announce.
        MyTaskManager::reportException(e);
    }
    // After a caught exception this still returns the notices gathered before it.
    return out;
}
