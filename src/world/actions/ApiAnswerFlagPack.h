#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/types/WorldEnums.h"

namespace jsonread {
struct Path;
}

// The answer of "openFlagPack": the flags in the opened pack.
struct ApiAnswerFlagPack {
    std::vector<std::pair<PlayerFlagType, int32_t>> loot;  // (flag type, level)

    // loot is required; every flag names a flag type and a level of at least 0.
    static std::optional<ApiAnswerFlagPack> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);

    // The same check for a flag list inside another record.
    static void checkFlags(const std::vector<std::pair<PlayerFlagType, int32_t>>& flags,
                           const jsonread::Path& p);
};
