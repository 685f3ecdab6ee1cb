#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/actions/ApiAnswerGlobalLocalEconomy.h"

// The answer of "claimQuest": the storages the reward changed and my quest stages.
struct ApiAnswerQuest : ApiAnswerGlobalLocalEconomy {
    std::vector<int32_t> queststages;  // by quest id; replaces LocalMe::queststages

    static std::optional<ApiAnswerQuest> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
