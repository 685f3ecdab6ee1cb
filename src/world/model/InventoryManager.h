#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"

namespace jsonread {
struct Path;
}

// The few direct changes of my items and chests, acting on my player record through RulesContext.
// Main thread only. Positions that my record does not hold raise ConfigManager::LookupError.
class InventoryManager {
public:
    // One of my explorers.
    struct Tuppes {
        int32_t id = 0;
        int32_t xp = 0;
        int32_t level = 0;
        int64_t finishAt = 0;                           // Unix ms when its expedition ends
        Int2D destination{};                            // the ruin
        std::optional<std::vector<int32_t>> chestLoot;  // chests found per tier; none while none waits

        // The one reader of an explorer, for my record and the explorer answers alike. Its id names its
        // buttons and pop-ups, so it is required; the other fields keep their defaults when missing.
        // Throws jsonread::ReadError.
        static Tuppes fromJson(const nlohmann::json& j, const jsonread::Path& p);
    };

    // items[seriesId][level] += count.
    static void addItems(int32_t seriesId, int32_t level, int32_t count);
    // chests[tier] -= count; a count of -1 empties the tier.
    static void deleteChests(int32_t tier, int32_t count);
    // Replaces my equipped items with a JSON array of {"Item1": series id, "Item2": level}. An array of
    // another shape changes nothing and gives false.
    static bool setEquippedItems(const nlohmann::json& pairs);
};
