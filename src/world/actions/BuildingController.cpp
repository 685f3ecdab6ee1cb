/*
 * Runs the build queues of my cities. Starting an upgrade or finishing one with diamonds changes
 * the local city at once and then posts the request, while the cancel requests change nothing
 * locally. handleRelevantResponse later replaces the local state with the server's, and update
 * finishes queue heads whose time has passed. Both ways of finishing go through
 * localFinishBuildingUpgrade, which settles production before the level changes and refreshes the
 * caches after it. Listeners learn of changes through buildingUpdate.
 */
#include "world/actions/BuildingController.h"

#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "world/actions/ApiAnswerBuilding.h"
#include "world/actions/InGameControllers.h"
#include "world/actions/ResearchController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RuleMath.h"

using GoldenPassActionType = ConfigManager::GoldenPassLootConfig::GoldenPassActionType;

namespace {

std::vector<platform::Analytics::Parameter> typeAndLevel(BuildingType type, int32_t level) {
    return {{"type", enumName(type)}, {"lvl", int64_t{level}}};
}

}  // namespace

BuildingController* BuildingController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<BuildingController>();
    registry.buildingController = c;
    return c;
}

// Adds the bonuses up before inverting, so they do not multiply. Research 0.25 and flag 0.25 give
// a sum of 1.5 and a factor of about 0.667: a duration of 600000 shrinks to about 400000. A bonus
// whose source is absent counts as 0.
float BuildingController::getBuildingUpgradeSpeedFactor(const RealtimeCity& city) {
    const float r = InGameControllers::current && InGameControllers::current->researchController
                        ? InGameControllers::current->researchController->getBuildingSpeedBonus()
                        : 0.f;
    const float f = city.getFlagBuildingTimeBonus();
    const LocalMe* me = findMyself();
    const float p = me ? me->passBuildingSpeed : 0.f;
    const float happiness = me ? static_cast<float>(me->happiness) : 0.f;
    // Rounds the happiness bonus to whole percents: a buildingSpeed of 0.004 with happiness 31
    // gives 12.4, rounded to 12, so 0.12 is added.
    const float h = static_cast<float>(rulemath::roundHalfEven(
                        ConfigManager::tables().happinessConfig.buildingSpeed * happiness * 100.f)) /
                    100.f;
    const float sum = 1.f + r + f + p + h;
    // Bonuses that cancel the base are a broken table; the plain duration is the sound reading.
    if (!(sum > 0.f)) return 1.f;
    return 1.f / sum;
}

void BuildingController::requestBuildingUpgrade(int64_t cityId, BuildingType type, int32_t newLvl) {
    guarded("requestBuildingUpgrade", [&] {
        RealtimeCity* city = findMyCity(cityId);
        if (!city) return report("requestBuildingUpgrade", "city " + std::to_string(cityId) + " is not mine");
        if (!city->getBuilding(type))
            return report("requestBuildingUpgrade",
                          "city " + std::to_string(cityId) + " has no " + enumName(type));
        const auto& level = ConfigManager::getBuildingConfig(type).levelAt(newLvl);
        auto& storages = city->cityResources.local_resource_storages;
        // Checks the storage index of every cost before the queue or a storage changes, because
        // the deduction below indexes without a check.
        for (const auto& cost : level.costs)
            checkedAt(storages, static_cast<int32_t>(cost.resourceID), "local storages");

        // Upgrades of a city run one after another, so a new one starts when the last queued one
        // ends. With that end at 1000000 and a duration of 60000, it finishes at 1060000.
        const int64_t start =
            city->buildingInUpgrade.empty() ? Utils::Now() : std::get<2>(city->buildingInUpgrade.back());
        // The bonuses of this moment fix the finish time, even when the entry has to wait behind
        // others.
        const float factor = getBuildingUpgradeSpeedFactor(*city);
        const int64_t d = rulemath::truncToInt64(factor * static_cast<float>(level.duration));
        city->buildingInUpgrade.emplace_back(type, newLvl, start + d);
        for (const auto& cost : level.costs) storages[static_cast<size_t>(cost.resourceID)] -= cost.amount;

        playSound(&SoundStorage::buildingStart);
        buildingUpdate.invoke(cityId);
        managedPostRequest(Utils::encodeTuple(city->p, static_cast<int32_t>(type), newLvl),
                           "upgradeBuilding");
        logEvent("upgradeBuilding", typeAndLevel(type, newLvl));
    });
}

void BuildingController::requestBuildingGem(int64_t cityId, BuildingType type, int32_t newLvl) {
    guarded("requestBuildingGem", [&] {
        RealtimeCity* city = findMyCity(cityId);
        if (!city) return report("requestBuildingGem", "city " + std::to_string(cityId) + " is not mine");
        if (city->buildingInUpgrade.empty()) return report("requestBuildingGem", "the build queue is empty");
        LocalMe& me = *findMyself();
        float& diamonds = checkedAt(me.playerResources.global_resource_storage,
                                    static_cast<int32_t>(GlobalResource::DIAMOND), "global storages");
        // F is the finish of the queue's head and N is now; their difference sets the price in
        // diamonds.
        const int64_t F = std::get<2>(city->buildingInUpgrade.front());
        const int64_t N = Utils::Now();
        const int32_t gems = ConfigManager::calcTimeToGems(F - N);

        diamonds -= static_cast<float>(gems);
        // The whole queue moves earlier by the head's remaining time, keeping the later spacing.
        std::vector<std::tuple<BuildingType, int32_t, int64_t>> moved;
        moved.reserve(city->buildingInUpgrade.size());
        // With N = 1000 and finishes at 31000 and 91000, the entries move to 1000 and 61000.
        for (const auto& [t, l, finish] : city->buildingInUpgrade) moved.emplace_back(t, l, finish + N - F);
        city->buildingInUpgrade = std::move(moved);

        playSound(&SoundStorage::gemUsage);
        // Must follow the shift: the finish settles production up to the head's finish time, and
        // with the old time it would count income of a period that has not passed yet.
        localFinishBuildingUpgrade(*city);
        managedPostRequest(Utils::encodeTuple(city->p, static_cast<int32_t>(type), newLvl), "finishBuilding");
        logEvent("gemBuilding", typeAndLevel(type, newLvl));
    });
}

// Sends the request and leaves the queue and the storages alone; they change when an answer is
// applied.
void BuildingController::requestBuildingCancel(int64_t cityId, BuildingType type, int32_t newLvl) {
    const RealtimeCity* city = findMyCity(cityId);
    if (!city) return report("requestBuildingCancel", "city " + std::to_string(cityId) + " is not mine");
    managedPostRequest(Utils::encodeTuple(city->p, static_cast<int32_t>(type), newLvl),
                       "cancelBuildingUpgrade");
}

void BuildingController::requestBuildingCancelAll(int64_t cityId) {
    const RealtimeCity* city = findMyCity(cityId);
    if (!city) return report("requestBuildingCancelAll", "city " + std::to_string(cityId) + " is not mine");
    managedPostRequest(Utils::encodeSingle(city->p), "cancelAllBuildingUpgrades");
}

// Completes the head of the queue without testing whether it is due, so callers must make sure of
// that: update compares the time, and the diamond path moves the head to now.
void BuildingController::localFinishBuildingUpgrade(RealtimeCity& city) {
    if (city.buildingInUpgrade.empty()) return;
    const int64_t now = Utils::Now();
    const auto [type, level, finish] = city.buildingInUpgrade.front();
    // The id is kept because the cache and event calls below find the city by id, not through this
    // reference.
    const int64_t cityId = city.i;

    // Production up to the finish counts at the old rates.
    updateCachesBefore(cityId, finish);
    // A missing building is reported, yet the entry still leaves the queue. If it stayed, the loop
    // in update would meet the same due head again and again.
    if (RealtimeCity::Building* building = city.getBuilding(type)) {
        building->level = level;
    } else {
        report("localFinishBuildingUpgrade", "city " + std::to_string(cityId) + " has no " + enumName(type));
    }
    // An entry that ended while the app was away, or before the load, finishes silently.
    if (now - finish < FINISH_SOUND_WINDOW_MS) playSound(&SoundStorage::buildingFinishedNotification);
    city.buildingInUpgrade.erase(city.buildingInUpgrade.begin());
    if (city.buildingInUpgrade.empty() && InGameControllers::hooks.showBuildingQueueFinishedEvent)
        InGameControllers::hooks.showBuildingQueueFinishedEvent(city);
    if (InGameControllers::hooks.pointQuestDone)
        InGameControllers::hooks.pointQuestDone(GoldenPassActionType::BUILDING_UPGRADE_FINISHED);
    // Has to come after the new level is set, since rates, points and statistics are recalculated
    // from the changed city.
    updateCachesAfter(cityId);
    buildingUpdate.invoke(cityId);
}

// Settles local and global storages up to the given time. Call it before a level changes, or the
// time already passed would be counted at the new rates.
void BuildingController::updateCachesBefore(int64_t cityId, int64_t timestamp) {
    if (RealtimeCity* city = findMyCity(cityId))
        guarded("stackUpLocalResourceStorages", [&] { city->stackUpLocalResourceStorages(timestamp); });
    guarded("stackUpGlobalResStorage", [&] { ResourceManager::stackUpGlobalResStorage(timestamp); });
}

// A city that is no longer found skips its own cache update, but the global rates, points and
// statistics are still refreshed.
void BuildingController::updateCachesAfter(int64_t cityId) {
    if (RealtimeCity* city = findMyCity(cityId)) guarded("updateCaches", [&] { city->updateCaches(); });
    guarded("recalcResRatesBase", [] { ResourceManager::recalcResRatesBase(); });
    guarded("recalcMyPoints", [] { PlayerManager::recalcMyPoints(); });
    guarded("updateBuildingStatistics", [&] { PlayerManager::updateBuildingStatistics(cityId); });
}

// Nothing local changes until the answer has been read in full and its city found, so a refused
// answer leaves the city as it was.
void BuildingController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerBuilding::fromJson(res, &error);
    if (!answer) return report("building answer", error);
    RealtimeCity* city = findMyCity(answer->cityId);
    if (!city) return report("building answer", "city " + std::to_string(answer->cityId) + " is not mine");

    // Buildings and queue are replaced whole, not merged, which also overwrites what the requests
    // changed in advance. The storages come with the time they were taken.
    city->buildings = std::move(answer->buildings);
    city->buildingInUpgrade = std::move(answer->buildingInUpgrade);
    city->setLocalResourceStorages(std::move(answer->newLocalResourceStorages), answer->updateTimestamp);
    guarded("building answer", [&] {
        ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                                  false);
    });
    updateCachesAfter(answer->cityId);
    findMyself()->pass = answer->pass;
    if (InGameControllers::hooks.updateLootAvailableIndicator)
        InGameControllers::hooks.updateLootAvailableIndicator();
    buildingUpdate.invoke(answer->cityId);
}

void BuildingController::update(float) {
    LocalMe* me = findMyself();
    if (!me) return;
    const int64_t now = Utils::Now();
    auto due = [now](const RealtimeCity& city) {
        return !city.buildingInUpgrade.empty() && std::get<2>(city.buildingInUpgrade.front()) < now;
    };
    // Looks for a due city first, so a call with nothing to finish ends without building the id
    // list.
    bool anyDue = false;
    for (const auto& [id, city] : me->realtimeCities) anyDue = anyDue || due(city);
    if (!anyDue) return;
    // The ids are copied because finishing an upgrade can change the map of cities, which would
    // break a loop running over it.
    std::vector<int64_t> cityIds;
    cityIds.reserve(me->realtimeCities.size());
    for (const auto& [id, city] : me->realtimeCities) cityIds.push_back(id);
    for (int64_t id : cityIds) {
        // Looked up again after every finish: a listener of the change event may replace my record.
        for (RealtimeCity* city = findMyCity(id); city && due(*city); city = findMyCity(id))
            localFinishBuildingUpgrade(*city);
    }
}

// Refreshes the derived values and tells the listeners for each city of the new record. The ids
// are collected first for the same reason as in update.
void BuildingController::afterMyRecordRefetched() {
    LocalMe* me = findMyself();
    if (!me) return;
    std::vector<int64_t> cityIds;
    for (const auto& [id, city] : me->realtimeCities) cityIds.push_back(id);
    for (int64_t id : cityIds) {
        updateCachesAfter(id);
        buildingUpdate.invoke(id);
    }
}
