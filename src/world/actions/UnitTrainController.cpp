/*
 * Each request first looks up the city and the building and checks the cost indexes, and only then
 * changes local state, fires unitTrainUpdate and posts to the server. The building's
 * productionplace and my global storages thus show a forecast until handleRelevantResponse
 * overwrites them with the server's values. A request that stops at a lookup reports the reason,
 * changes nothing and sends nothing. Listeners of unitTrainUpdate get no data with the event, so
 * they have to read the state again themselves.
 */
#include "world/actions/UnitTrainController.h"

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "world/actions/ApiAnswerTrainUnit.h"
#include "world/actions/InGameControllers.h"
#include "world/actions/ResearchController.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/ConfigManager.h"

UnitTrainController* UnitTrainController::build(engine::GameObject& owner, InGameControllers& registry) {
    auto* c = owner.addComponent<UnitTrainController>();
    registry.unitTrainController = c;
    return c;
}

void UnitTrainController::requestUnitTrain(int64_t cityId, PlayerEntityType type, int32_t tier) {
    guarded("requestUnitTrain", [&] {
        RealtimeCity* city = findMyCity(cityId);
        if (!city) return report("requestUnitTrain", "city " + std::to_string(cityId) + " is not mine");
        const BuildingType place = ConfigManager::getUnitSeriesConfig(type).isNaval()
                                       ? BuildingType::HARBOR
                                       : BuildingType::BARRACKS;
        RealtimeCity::Building* building = city->getBuilding(place);
        if (!building)
            return report("requestUnitTrain",
                          "city " + std::to_string(cityId) + " has no " + enumName(place));
        const auto& costs = ConfigManager::getUnitConfig(type, tier).costs;
        LocalMe& me = *findMyself();
        auto& storages = me.playerResources.global_resource_storage;
        // Checks all cost indexes before the first change, because the subtraction further down
        // indexes without a check. Found only there, a bad third cost would leave the first two
        // already deducted.
        for (const auto& cost : costs)
            checkedAt(storages, static_cast<int32_t>(cost.resourceID), "global storages");
        const ResearchController* research =
            InGameControllers::current ? InGameControllers::current->researchController : nullptr;
        const auto index = static_cast<size_t>(type);
        // Falls back to -1 when there is no research controller or the type lies past the end of
        // its list: type 12 with 10 entries sends -1.
        const int32_t researchId = research && index < research->relevantResearchIds.size()
                                       ? research->relevantResearchIds[index]
                                       : -1;

        const int32_t round = LoadedWorld::currentRound();
        // The order is type, round, tier. Round and tier are both int32_t, so swapping them would
        // still compile, and the cancel would then look up costs for the wrong tier.
        building->productionplace = std::tuple{type, round, tier};
        // The research id was copied above, so nothing this call changes can alter the id that is
        // sent.
        ResearchController::onUnitTrainStarted(type);
        // The plain level costs; the answer's storages replace these.
        for (const auto& cost : costs) storages[static_cast<size_t>(cost.resourceID)] -= cost.amount;
        playSound(&SoundStorage::unitStart);
        unitTrainUpdate.invoke();
        // The building is not part of this request; the cancel request sends the building type
        // instead and leaves out the unit.
        managedPostRequest(Utils::encodeTuple(city->p, static_cast<int32_t>(type), tier, researchId),
                           "trainUnit");
        logEvent("trainUnit", {{"type", enumName(type)}, {"lvl", int64_t{tier}}});
    });
}

void UnitTrainController::requestUnitTrainCancel(int64_t cityId, BuildingType buildingType) {
    guarded("requestUnitTrainCancel", [&] {
        RealtimeCity* city = findMyCity(cityId);
        if (!city) return report("requestUnitTrainCancel", "city " + std::to_string(cityId) + " is not mine");
        RealtimeCity::Building* building = city->getBuilding(buildingType);
        if (!building || !building->productionplace)
            return report("requestUnitTrainCancel", "nothing in training in " + enumName(buildingType));
        // Copies the tuple instead of binding to it, so type and tier do not depend on the
        // optional that is reset below.
        const auto [type, round, tier] = *building->productionplace;
        const auto& costs = ConfigManager::getUnitConfig(type, tier).costs;
        auto& storages = findMyself()->playerResources.global_resource_storage;
        for (const auto& cost : costs)
            checkedAt(storages, static_cast<int32_t>(cost.resourceID), "global storages");

        ResearchController::onUnitTrainingStopped(type);
        // Adds the same configured costs that the start took: 500 in store drops to 400 for a cost
        // of 100 and returns to 500 here.
        for (const auto& cost : costs) storages[static_cast<size_t>(cost.resourceID)] += cost.amount;
        building->productionplace.reset();
        unitTrainUpdate.invoke();
        managedPostRequest(Utils::encodeTuple(city->p, static_cast<int32_t>(buildingType)),
                           "cancelTrainUnit");
    });
}

void UnitTrainController::handleRelevantResponse(const nlohmann::json& res) {
    std::string error;
    auto answer = ApiAnswerTrainUnit::fromJson(res, &error);
    // This and the two lookups below come before the first write, so a rejected answer leaves the
    // local forecast standing and fires no event.
    if (!answer) return report("train answer", error);
    RealtimeCity* city = findMyCity(answer->cityId);
    if (!city) return report("train answer", "city " + std::to_string(answer->cityId) + " is not mine");
    RealtimeCity::Building* building = city->getBuilding(answer->buildingType);
    if (!building)
        return report("train answer",
                      "city " + std::to_string(answer->cityId) + " has no " + enumName(answer->buildingType));

    building->productionplace = answer->trainingOrNone();
    // Only the storages are set inside guarded; the training place is already written by then, and
    // the counters follow outside it.
    guarded("train answer", [&] {
        ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                                  false);
    });
    LocalMe& me = *findMyself();
    // The counters are assigned as totals, not added, so handling the same answer twice gives the
    // same result.
    me.usedArmysize = answer->usedArmysize;
    me.usedSettlersize = answer->usedSettlersize;
    me.usedWarlords = answer->usedWarlords;
    // Fires once after all the writes, so listeners never see the new training place beside old
    // counters.
    unitTrainUpdate.invoke();
}

void UnitTrainController::afterMyRecordRefetched() {
    unitTrainUpdate.invoke();
}
