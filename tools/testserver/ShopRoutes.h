#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/AccountRoutes.h"
#include "testserver/TestServer.h"

namespace testserver {

// The main server's purchase routes, for the accounts of an AccountRoutes:
//   "getXSollaToken"  GET, {"token": a fresh provider access token}
//   "purchaseProduct" {"Item1": product id, "Item2"?: transaction or order id, "Item3": store type,
//                      "Item4": world id or -1}; answers {"globalMe": the account record,
//                      "flagChestsOpened": the product's flag chests, or null without any}
// A purchase is credited once per (store type, transaction id): a repeated completion answers 200
// with the record as it is. Products the shop does not know answer 404. Every route answers 401
// without a valid token. Everything may be called from any thread while the server runs.
class ShopRoutes {
public:
    struct Product {
        std::string id;
        int32_t diamonds = 0;          // gems credited
        int32_t extraWorldSlots = 0;   // added to maxConcurrentServers
        bool onlyBuyableOnce = false;  // recorded in onlyBuyableOnce
        bool worldSpecific = false;    // refused (400) with world id -1
        // Flag chests the purchase opens: (chest kind, flags as (flag type, tier)).
        std::vector<std::pair<int32_t, std::vector<std::pair<int32_t, int32_t>>>> flagChests;
        int64_t premiumMs = 0;     // premium time the payment item names (shown, not credited here)
        int64_t goldenPassMs = 0;  // season pass time the payment item names (the same)
        // What a store shows for it: a price text and the price as a number.
        std::string priceText;
        double price = 0;
    };
    struct Purchase {
        int64_t playerId = 0;
        std::string productId;
        std::string code;  // "" when none was sent
        int32_t storeType = 0;
        int32_t worldId = -1;
        bool credited = false;  // false for a repeated transaction id
    };

    explicit ShopRoutes(AccountRoutes& accounts);

    void install(TestServer& mainServer) const;

    void addProduct(Product product);
    // The products that the default run sells, also listed in its configuration document and served
    // by its desktop store: one for every card of the shop and the world list's extra world slot.
    static std::vector<Product> defaultProducts();
    // The configuration's "paymentItems" for these products.
    static nlohmann::json paymentItems(const std::vector<Product>& products);

    std::vector<Purchase> purchases() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace testserver
