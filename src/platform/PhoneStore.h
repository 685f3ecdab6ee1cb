#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The phone's app store for in-app purchases of consumable products, and the app-services layer the
// store needs first. Purchases stay pending in the store until the app confirms them; a pending
// purchase is delivered again at every later initialisation. Every callback runs on the main thread,
// at once or in a later frame. Nothing here throws into the caller.
class PhoneStore {
public:
    // A product as the store presents it, in the device's language and currency.
    struct Product {
        std::string id;
        std::string localizedTitle;
        std::string localizedDescription;
        std::string localizedPriceString;
        double localizedPrice = 0;
    };

    // What the app answers when a purchase is delivered.
    enum class PurchaseAnswer { PENDING, COMPLETE };

    struct Listener {
        std::function<void()> initialized;  // the store is ready
        std::function<void(const std::string& reason)> initializeFailed;
        // A purchase, new or left pending earlier: the product and the store's transaction id.
        std::function<PurchaseAnswer(const Product& product, const std::string& transactionId)>
            processPurchase;
        std::function<void(const std::string& productId, const std::string& reason)> purchaseFailed;
    };

    virtual ~PhoneStore() = default;

    // Starts the app-services layer for an environment ("production"); done(false) when it fails.
    virtual void initializeServices(std::string_view environment, std::function<void(bool ok)> done) = 0;
    // Registers the consumable products by id and starts the store; the listener stays in use.
    virtual void initialize(const std::vector<std::string>& consumableIds, Listener listener) = 0;
    // The product of this id once the store is ready; none for an unknown id or before.
    virtual std::optional<Product> product(std::string_view id) const = 0;
    // Starts the store's own purchase screens for one unit of the product.
    virtual void initiatePurchase(const std::string& productId) = 0;
    // Ends a pending purchase: the store will not deliver it again.
    virtual void confirmPendingPurchase(const std::string& transactionId) = 0;
};

}  // namespace platform
