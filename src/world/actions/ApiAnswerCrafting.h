#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace jsonread {
struct Path;
}

// The answer of the forge's routes ("v1/equipItem", "v1/unequipItem", "v1/upgradeItem",
// "v1/exchangeCraftingresource", "v1/disassembleItem"): my crafting storages, equipment and items.
struct ApiAnswerCrafting {
    static constexpr size_t CRAFTING_RESOURCE_COUNT = 16;

    std::vector<int64_t> crafting_resource_storage;          // by CraftingResource, all of them
    std::vector<std::pair<int32_t, int32_t>> equippedItems;  // (item series id, level)
    std::vector<std::vector<int32_t>> items;                 // [item series id][level] = owned
    int32_t itemsUpgraded = 0;

    // Every member is required; items is an array of equally long arrays.
    static std::optional<ApiAnswerCrafting> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
