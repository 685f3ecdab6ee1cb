#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/ResourceAmount.h"

// The main server's configuration ("open/getConfig"), read once per app start and kept in current
// (which the rules also name ConfigManager::oberServerConfig): the lowest app versions allowed, the
// emergency-clear counter, whether the outside payment provider may be used, and every purchasable product by
// its id.
class OberServerConfig {
public:
    // One purchasable product. The client shows productID, goldenPass, premium and globalResources;
    // the server grants the contents.
    struct MyBuyableProduct {
        std::string productID;
        int32_t type = 0;
        int64_t goldenPass = 0;  // ms of season pass granted
        int64_t premium = 0;     // ms of premium granted
        std::optional<std::vector<ResourceAmount<GlobalResource>>> globalResources;
        std::optional<std::vector<ResourceAmount<LocalResource>>> localResources;
        std::optional<std::vector<std::tuple<int32_t, int32_t, int32_t>>> items;
        std::optional<std::vector<std::pair<int32_t, int32_t>>> chests;
        std::optional<std::vector<std::pair<int32_t, int32_t>>> flagChests;

        // Whether the product can be credited only inside a world: items, chests or city resources
        // are present (even as an empty list), or a global resource other than gems is granted.
        // Flag chests do not count.
        bool containsWorldSpecificItems() const;
    };

    // The configuration read at this app start; null before. Main thread.
    static inline std::shared_ptr<const OberServerConfig> current;

    OberServerConfig() = default;
    // Adds each product under its productID, in list order. A productID listed again is reported and
    // that later entry dropped, so one bad entry of the server's list does not stop the app.
    explicit OberServerConfig(std::vector<MyBuyableProduct> paymentItemsList);

    std::string minimalFrontendVersionGoogle;
    std::string minimalFrontendVersionApple;
    int32_t emergencyDataClearCounter = 0;
    bool xsollaactive = false;
    std::map<std::string, MyBuyableProduct> paymentItems;  // by productID

    // The lowest app version allowed on this platform.
    const std::string& getOSspecificVersion() const { return minimalFrontendVersionGoogle; }

    // Reads the document text; nullopt with the reason in *error when it is not a valid configuration
    // (malformed JSON, a value of the wrong kind). A productID listed twice is reported, the first
    // entry kept.
    static std::optional<OberServerConfig> fromJson(std::string_view text, std::string* error = nullptr);
};
