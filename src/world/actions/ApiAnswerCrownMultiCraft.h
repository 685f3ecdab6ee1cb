#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "world/actions/ApiAnswerGlobalEconomy.h"

// The answer of "craftCrownsMulti": my global storages and the local storages of every city that paid.
struct ApiAnswerCrownMultiCraft : ApiAnswerGlobalEconomy {
    // (city id, storages by LocalResource)
    std::vector<std::pair<int64_t, std::vector<float>>> newLocalResourceStoragesPerCity;

    // Every member is required; each city's storages have one entry per local resource.
    static std::optional<ApiAnswerCrownMultiCraft> fromJson(const nlohmann::json& j,
                                                            std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
