#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "world/actions/ApiAnswerGlobalEconomy.h"
#include "world/model/LocalMe.h"

// The answer of "research" and "finishResearch ": my research levels and queue after the action, my
// global storages and my season-pass tuple.
struct ApiAnswerResearch : ApiAnswerGlobalEconomy {
    std::vector<int32_t> scienceLevel;  // by research id; -1 not researched
    // (research id, finish Unix ms, level), in queue order.
    std::vector<std::tuple<int32_t, int64_t, int32_t>> runningResearch;
    LocalMe::Pass pass{};

    // Every member is required; levels are at least -1, queue entries name a research id and a level
    // of at least 0.
    static std::optional<ApiAnswerResearch> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
