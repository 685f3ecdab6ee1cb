#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"

namespace jsonread {
struct Path;
}

// My lifetime statistics in this world, part of my own player record.
class PlayerStatistic {
public:
    // Keeps the larger of the stored and the given level. A value within its enumeration but beyond the
    // stored list extends the list; a value outside the enumeration changes nothing.
    void updateMaxReachedBuildingLevel(BuildingType type, int32_t level);
    // Add the amount to the double total of the resource (the list extended in the same way).
    void addTotalGlobalResourceProduced(GlobalResource resource, float amount);
    void addTotalLocalResourceProduced(LocalResource resource, float amount);

    // Keys are the field names; throws jsonread::ReadError.
    static PlayerStatistic fromJson(const nlohmann::json& j, const jsonread::Path& p);

    std::vector<double> totalProducedGlobalResources;  // by GlobalResource
    std::vector<double> totalProducedLocalResources;   // by LocalResource
    int32_t totalUnitsBuilt = 0;
    int32_t totalUnitsKilled = 0;
    std::vector<int32_t> maxReachedBuildingLevel;  // by BuildingType
    int32_t currentCityCount = 0;
    int32_t totalCitiesFound = 0;
    int32_t currentTotalPopulation = 0;
    int32_t totalCitiesCaptured = 0;
    int32_t totalCitiesDestroyed = 0;
    int32_t roundsAlive = 0;
    int32_t totalHunterHarvests = 0;
    int32_t totalPirateBasesKilled = 0;
    int32_t highestPoints = 0;
    int32_t totalQuestsSolved = 0;
    int32_t totalResearchesResearched = 0;
    int32_t tuppiSent = 0;
    int32_t itemsUpgraded = 0;
};
