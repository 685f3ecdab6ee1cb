#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/actions/ApiAnswerGlobalLocalEconomy.h"

// The answer of "openChests": the storages after opening and what the chests held.
struct ApiAnswerChestOpen : ApiAnswerGlobalLocalEconomy {
    std::vector<int64_t> globalResourceLoot;     // by GlobalResource
    std::vector<int64_t> localResourceLoot;      // by LocalResource
    std::vector<int64_t> craftingResourceLoot;   // by CraftingResource
    std::vector<std::vector<int32_t>> itemLoot;  // [item series id][level] = items gained

    // Every member is required; the loot lists have one entry per resource.
    static std::optional<ApiAnswerChestOpen> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
