#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "world/model/InventoryManager.h"

namespace jsonread {
struct Path;
}

// The answer of "sendTuppes" and "collectTuppes": my chests, my explorers and the count of explorers
// sent for my statistics.
struct ApiAnswerTuppes {
    // Three levels; the innermost arrays are indexed by chest tier.
    std::vector<std::vector<std::vector<int32_t>>> chests;
    std::vector<InventoryManager::Tuppes> tuppi;
    int32_t tuppiSent = 0;

    // My chest count per tier: chests[i][j][k] summed over every i and every j below the length of
    // chests[0], k below the length of chests[0][0] (empty for an empty matrix). The reader has made
    // sure that no row or cell is shorter than the first.
    std::vector<int32_t> chestCounts() const;

    // Every member is required; explorers' destinations are hexes of the map.
    static std::optional<ApiAnswerTuppes> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
