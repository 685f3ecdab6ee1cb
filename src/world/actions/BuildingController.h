#pragma once

#include <cstdint>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "world/actions/DataController.h"

class InGameControllers;
class RealtimeCity;

// Runs the build queues of my cities: queues upgrades (entry, costs, sound, "upgradeBuilding"),
// finishes queue heads by the clock every frame and for gems, forwards cancellations and applies the
// server's building answers. Newest-only; published as IG::buildingController. The screens check
// costs, queue length and permissions before they call. Main thread only.
class BuildingController final : public DataController {
public:
    // Raised with the city id after every local or answered change of a city's buildings or queue.
    static inline engine::Event<int64_t> buildingUpdate;

    // A queue entry finishing less than this long before the frame plays the finish sound.
    static constexpr int64_t FINISH_SOUND_WINDOW_MS = 200;

    BuildingController() : DataController(true) {}

    // Queues the upgrade of that building to newLvl: it starts when the last entry ends (now for an
    // empty queue) and lasts the level's duration times getBuildingUpgradeSpeedFactor; the level's
    // costs leave the city's storages.
    void requestBuildingUpgrade(int64_t cityId, BuildingType buildingType, int32_t newLvl);
    // Finishes the queue's head now for gems: DIAMOND falls by the price of its remaining time and
    // every entry moves earlier by that time.
    void requestBuildingGem(int64_t cityId, BuildingType buildingType, int32_t newLvl);
    // Ask the server to cancel one entry or the whole queue; the answer brings queue and refund.
    void requestBuildingCancel(int64_t cityId, BuildingType buildingType, int32_t newLvl);
    void requestBuildingCancelAll(int64_t cityId);

    // Finishes the head of the city's queue: storages accrued to its finish at the old rates, the new
    // level, the finish sound when it ended less than 200 ms ago, pass points, caches, the event.
    void localFinishBuildingUpgrade(RealtimeCity& city);
    // 1 / (1 + research bonus + flag bonus + pass bonus + happiness bonus), single precision; 1 when
    // the bonuses add up to -1 or less.
    static float getBuildingUpgradeSpeedFactor(const RealtimeCity& city);
    // Accrues the city's and my global storages to timestamp.
    void updateCachesBefore(int64_t cityId, int64_t timestamp);
    // The city's points, my rates, my points and my building statistics.
    void updateCachesAfter(int64_t cityId);

    // An ApiAnswerBuilding about one of my cities replaces its buildings, queue and storages.
    void handleRelevantResponse(const nlohmann::json& res) override;

    // Finishes, in every city, each queue head whose end lies before now.
    void update(float dt) override;

    // The controller on owner, published in the registry.
    static BuildingController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;
};
