#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "world/model/GlobalResource.h"
#include "world/model/LocalResource.h"
#include "world/rules/ConfigManager.h"

// The main server's configuration ("open/getConfig"), read once per app start and kept in
// ConfigManager::oberServerConfig.
class OberServerConfig {
public:
    struct MyBuyableProduct {
        std::string productID;
        int32_t type = 0;
        int64_t goldenPass = 0;  // ms of season pass granted
        int64_t premium = 0;     // ms of premium granted
        std::optional<std::vector<ConfigManager::ResourceAmount<GlobalResource>>> globalResources;
        std::optional<std::vector<ConfigManager::ResourceAmount<LocalResource>>> localResources;
        std::optional<std::vector<std::tuple<int32_t, int32_t, int32_t>>> items;
        std::optional<std::vector<std::pair<int32_t, int32_t>>> chests;
        std::optional<std::vector<std::pair<int32_t, int32_t>>> flagChests;
    };

    std::string minimalFrontendVersionGoogle;
    std::string minimalFrontendVersionApple;
    int32_t emergencyDataClearCounter = 0;
    bool xsollaactive = false;
    std::map<std::string, MyBuyableProduct> paymentItems;  // by productID

    // Reads the document text; nullopt with the reason in *error when it is not a valid configuration
    // (malformed JSON, a value of the wrong kind, the same productID twice).
    static std::optional<OberServerConfig> fromJson(std::string_view text, std::string* error = nullptr);
};
