#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/types/WorldEnums.h"
#include "world/actions/ApiAnswerGlobalEconomy.h"

// The answer of "trainUnit" and "cancelTrainUnit": the training place of one building of a city, my
// global storages and my unit counters.
struct ApiAnswerTrainUnit : ApiAnswerGlobalEconomy {
    int64_t cityId = 0;
    // (unit type, round the training started, tier); none, and (SETTLER, 0, 0) also means none.
    std::optional<std::tuple<PlayerEntityType, int32_t, int32_t>> productionplace;
    BuildingType buildingType = BuildingType::BARRACKS;  // BARRACKS or HARBOR
    int32_t usedArmysize = 0;
    int32_t usedWarlords = 0;
    int32_t usedSettlersize = 0;

    // The training place with (SETTLER, 0, 0) read as none.
    std::optional<std::tuple<PlayerEntityType, int32_t, int32_t>> trainingOrNone() const;

    // Every member but productionplace is required; the building is a BARRACKS or a HARBOR.
    static std::optional<ApiAnswerTrainUnit> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
