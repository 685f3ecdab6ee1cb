#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/GlobalMeManager.h"
#include "core/types/WorldEnums.h"

// The main server's answer of "purchaseProduct": my account record after the purchase and the flag
// packs the purchase opened.
struct ApiAnswerPurchase {
    using Flags = std::vector<std::pair<PlayerFlagType, int32_t>>;  // (flag type, level)

    GlobalMeManager::GlobalMe globalMe;
    // (flag pack id, flags drawn), or none when the purchase opened no pack.
    std::optional<std::vector<std::pair<int32_t, Flags>>> flagChestsOpened;

    // globalMe is required and must read as an account record.
    static std::optional<ApiAnswerPurchase> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    void readFields(const nlohmann::json& obj, const jsonread::Path& p);
};
