#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/actions/ApiAnswerGlobalEconomy.h"

// An economy answer about one city: my global storages plus the city's id and its local storages by
// LocalResource at the same moment. Also the whole answer of "craftCrowns".
struct ApiAnswerGlobalLocalEconomy : ApiAnswerGlobalEconomy {
    int64_t cityId = 0;
    std::vector<float> newLocalResourceStorages;  // by LocalResource, all of them

    // The record from an answer; nothing, with the reason in *error, when it does not fit.
    static std::optional<ApiAnswerGlobalLocalEconomy> fromJson(const nlohmann::json& j,
                                                               std::string* error = nullptr);

    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
