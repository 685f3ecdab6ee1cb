/*
 * Keeps running totals and record values of a player and reads them from a JSON record. The adding
 * and raising methods turn an enumeration value into a list index and go through one shared
 * lookup, which grows a short list or refuses the value. The lists may therefore be shorter than
 * their enumerations at any time, and code that reads them directly has to check the size first.
 */
#include "world/model/PlayerStatistic.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

namespace {

// Taken from WALL as the last enumerator: a building type added after it would be refused by slot
// until this line changes.
constexpr int32_t BUILDING_TYPE_COUNT = static_cast<int32_t>(BuildingType::WALL) + 1;

// The entry at index, the list extended up to the enumeration's count when the record held a shorter
// one; null for a value outside the enumeration.
template <class T>
T* slot(std::vector<T>& list, int32_t index, int32_t count) {
    // The sign is tested before the cast to size_t, where a negative index would turn into a huge
    // one.
    if (index < 0 || index >= count) return nullptr;
    const auto at = static_cast<size_t>(index);
    // Grows just far enough for this index: a list of 2 asked for index 4 becomes 5 long, with
    // zeros at 2 to 4. Growing can move the elements, so a pointer from an earlier call on the
    // same list must not be kept.
    if (at >= list.size()) list.resize(at + 1, T{});
    return &list[at];
}

}  // namespace

void PlayerStatistic::updateMaxReachedBuildingLevel(BuildingType type, int32_t level) {
    // An entry made by this call starts at 0, so a negative level leaves it at 0.
    if (auto* stored = slot(maxReachedBuildingLevel, static_cast<int32_t>(type), BUILDING_TYPE_COUNT)) {
        *stored = std::max(*stored, level);
    }
}

void PlayerStatistic::addTotalGlobalResourceProduced(GlobalResource resource, float amount) {
    if (auto* total =
            slot(totalProducedGlobalResources, static_cast<int32_t>(resource), GLOBAL_RESOURCE_COUNT)) {
        *total += amount;
    }
}

void PlayerStatistic::addTotalLocalResourceProduced(LocalResource resource, float amount) {
    if (auto* total =
            slot(totalProducedLocalResources, static_cast<int32_t>(resource), LOCAL_RESOURCE_COUNT)) {
        *total += amount;
    }
}

PlayerStatistic PlayerStatistic::fromJson(const nlohmann::json& j, const jsonread::Path& p) {
    const auto& obj = jsonread::requireObject(j, p);
    // Filled as a local, so a read that throws midway hands the caller no half-read statistics.
    PlayerStatistic s;
    jsonread::field(obj, "totalProducedGlobalResources", s.totalProducedGlobalResources, p);
    jsonread::field(obj, "totalProducedLocalResources", s.totalProducedLocalResources, p);
    jsonread::field(obj, "totalUnitsBuilt", s.totalUnitsBuilt, p);
    jsonread::field(obj, "totalUnitsKilled", s.totalUnitsKilled, p);
    jsonread::field(obj, "maxReachedBuildingLevel", s.maxReachedBuildingLevel, p);
    jsonread::field(obj, "currentCityCount", s.currentCityCount, p);
    jsonread::field(obj, "totalCitiesFound", s.totalCitiesFound, p);
    jsonread::field(obj, "currentTotalPopulation", s.currentTotalPopulation, p);
    jsonread::field(obj, "totalCitiesCaptured", s.totalCitiesCaptured, p);
    jsonread::field(obj, "totalCitiesDestroyed", s.totalCitiesDestroyed, p);
    jsonread::field(obj, "roundsAlive", s.roundsAlive, p);
    jsonread::field(obj, "totalHunterHarvests", s.totalHunterHarvests, p);
    jsonread::field(obj, "totalPirateBasesKilled", s.totalPirateBasesKilled, p);
    jsonread::field(obj, "highestPoints", s.highestPoints, p);
    jsonread::field(obj, "totalQuestsSolved", s.totalQuestsSolved, p);
    jsonread::field(obj, "totalResearchesResearched", s.totalResearchesResearched, p);
    jsonread::field(obj, "tuppiSent", s.tuppiSent, p);
    jsonread::field(obj, "itemsUpgraded", s.itemsUpgraded, p);
    return s;
}
