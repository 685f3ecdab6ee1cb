#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The outside payment provider: its own catalogue of items and a web checkout, opened with an access
// token that the main server hands out. Every callback runs on the main thread, at once or in a later
// frame. Nothing here throws into the caller. The access token is a secret: implementations never log
// or store it.
class PaymentProvider {
public:
    struct Item {
        std::string sku;
        std::string name;
        std::string description;
        std::string priceAmountText;  // the price as the provider formats it
        double priceAmount = 0;
    };
    using CatalogueDone =
        std::function<void(std::optional<std::vector<Item>> items, const std::string& error)>;
    // The order id of a finished checkout, or none with the provider's error.
    using PurchaseDone = std::function<void(std::optional<int64_t> orderId, const std::string& error)>;

    virtual ~PaymentProvider() = default;

    // Up to `limit` items from `offset`, with the named additional fields of each item.
    virtual void getCatalog(int limit, int offset, const std::vector<std::string>& additionalFields,
                            CatalogueDone done) = 0;
    virtual void setToken(const std::string& accessToken) = 0;
    // Runs the provider's checkout for one unit of the item.
    virtual void purchase(const std::string& sku, PurchaseDone done) = 0;
};

}  // namespace platform
