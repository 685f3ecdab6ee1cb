#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/types/GlobalResource.h"

// My global economy as my player record carries it (LocalMe takes it over as LocalMe::PlayerResources).
struct PlayerResources {
    int64_t last_update_realtime = 0;                 // Unix ms at which global_resource_storage was exact
    std::vector<float> global_resource_storage;       // by GlobalResource
    std::vector<float> global_resource_rates;         // base rate per hour, the sum over my cities
    std::vector<float> global_resource_science_boni;  // research multipliers
    std::vector<float> global_resource_pass_boni;     // season-pass multipliers
    std::vector<float> local_resource_science_boni;   // by LocalResource
    std::vector<float> local_resource_pass_boni;
    std::vector<int64_t> crafting_resource_storage;  // by CraftingResource

    // Reads the JSON record (keys are the field names); nullopt with the reason in *error.
    static std::optional<PlayerResources> fromJson(const nlohmann::json& j, std::string* error = nullptr);
};

// The global side of my economy: rates, storages that grow by the clock without cap, the once-per-second
// accrual of every storage, and the storages that action answers bring. Acts on my player record through
// RulesContext; main thread only. Without my record loaded the reads raise ConfigManager::LookupError and
// the per-second accrual does nothing.
class ResourceManager {
public:
    // Seconds until the next accrual; starts at 1 and keeps its remainder from scene to scene.
    static inline float statisticUpdateCoolDown = 1.f;

    static float getResourceHappinessFactor();
    static float getGlobalResRateTotal(GlobalResource r);
    static float getGlobalResStorage(GlobalResource r);
    static void recalcResRatesBase();
    // Accrues my global storages to T (Unix ms); a T before the last accrual changes nothing.
    static void stackUpGlobalResStorage(int64_t T);
    static void setGlobalResourceStorage(const std::vector<float>& storages, int64_t unixMs, bool noRattle);
    // {"Item1": Unix ms, "Item2": [float, ...]}, shaking on. An answer of another shape changes nothing
    // and gives false.
    static bool setGlobalResourceStorageRaw(const nlohmann::json& answer);
    static int64_t getCraftingResStorage(int32_t id);
    static void addCraftingResourceStorage(int32_t id, int64_t amount);
    // Called every frame with the frame's duration in seconds; accrues every storage once per second.
    // Never throws: a storage that cannot be accrued is reported (once) and left as it was.
    static void updateResourceStatistics(float frameSeconds);
};
