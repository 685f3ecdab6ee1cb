#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "world/actions/ApiAnswerGlobalLocalEconomy.h"
#include "world/model/LocalMe.h"
#include "world/model/RealtimeCity.h"

// The answer of "upgradeBuilding", "finishBuilding", "cancelBuildingUpgrade" and
// "cancelAllBuildingUpgrades": the city's buildings and build queue after the action, its storages,
// my global storages and my season-pass tuple.
struct ApiAnswerBuilding : ApiAnswerGlobalLocalEconomy {
    // Index = BuildingType; null where the city has no such building.
    std::vector<std::optional<RealtimeCity::Building>> buildings;
    // (type, level, finish Unix ms), in queue order.
    std::vector<std::tuple<BuildingType, int32_t, int64_t>> buildingInUpgrade;
    LocalMe::Pass pass{};

    // Every member is required. Buildings must sit at the index of their type, with a level of at
    // least 0; queue entries must name a building type.
    static std::optional<ApiAnswerBuilding> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
