#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "world/actions/ApiAnswerGlobalLocalEconomy.h"
#include "world/model/LocalMe.h"

// The answer of "setFlag" and "removeFlag": the city's flag, its storages and my whole flag
// inventory (its global storages are carried but not applied).
struct ApiAnswerFlag : ApiAnswerGlobalLocalEconomy {
    // (flag type, level, end of the change cooldown in Unix ms), or none.
    std::optional<std::tuple<PlayerFlagType, int32_t, int64_t>> cityFlag;
    LocalMe::FlagCounts flagInventory;  // [flag type][level] = (in use, owned)

    // Every member but cityFlag is required; a flag names a flag type and a level of at least 0.
    static std::optional<ApiAnswerFlag> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
