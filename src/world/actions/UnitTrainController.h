#pragma once

#include <cstdint>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "world/actions/DataController.h"

class InGameControllers;

// Starts and cancels the training of a unit in a city's BARRACKS (land units) or HARBOR (ships): the
// building's training place, my unit counters and my global storages change at once, the answer
// replaces them. Newest-only; published as IG::unitTrainController. The training screens check
// costs and limits before they call. Main thread only.
class UnitTrainController final : public DataController {
public:
    static inline engine::Event<> unitTrainUpdate;

    UnitTrainController() : DataController(true) {}

    // Trains the unit at that tier in the city's HARBOR when its series is naval, else in its
    // BARRACKS, from the current round on; the tier's plain costs leave my global storages.
    void requestUnitTrain(int64_t cityId, PlayerEntityType entityType, int32_t tier);
    // Ends the training in that building; its costs come back in full.
    void requestUnitTrainCancel(int64_t cityId, BuildingType buildingType);

    // An ApiAnswerTrainUnit about one of my cities replaces the building's training place (SETTLER,
    // 0, 0 reads as none), my global storages and my unit counters.
    void handleRelevantResponse(const nlohmann::json& res) override;

    static UnitTrainController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;
};
