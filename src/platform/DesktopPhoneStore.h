#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/PhoneStore.h"

namespace platform {

// The desktop has no phone store. Without a catalogue the services layer starts, the store itself
// reports at once that it is not available, and there are no products. With a catalogue (the local
// test servers' products) it stands in for a store that sells them: the registered ids it knows are
// its products, a purchase is taken at once without payment and delivered with the transaction id
// "desktop-1", "desktop-2", ..., and stays pending until confirmed, delivered again at every later
// initialisation of this store object. Every purchase and confirmation becomes one JSON line
// of "store.log" in the log folder (none without a log folder). Main thread only.
class DesktopPhoneStore final : public PhoneStore {
public:
    DesktopPhoneStore() = default;
    DesktopPhoneStore(std::vector<Product> catalogue, std::filesystem::path logFolder);

    void initializeServices(std::string_view environment, std::function<void(bool ok)> done) override;
    void initialize(const std::vector<std::string>& consumableIds, Listener listener) override;
    std::optional<Product> product(std::string_view id) const override;
    void initiatePurchase(const std::string& productId) override;
    void confirmPendingPurchase(const std::string& transactionId) override;

    // A purchase this store took: the product and whether the app has confirmed it.
    struct Purchase {
        std::string productId;
        std::string transactionId;
        bool confirmed = false;
    };
    const std::vector<Purchase>& purchases() const { return purchases_; }

    static constexpr const char* unavailableReason = "no phone store on this desktop";

private:
    void deliver(const Product& product, const std::string& transactionId);
    void log(const std::string& event, const std::string& productId, const std::string& transactionId);

    std::vector<Product> catalogue_;
    std::filesystem::path logFile_;
    std::map<std::string, Product> products_;  // the registered ids the catalogue knows, once ready
    std::vector<Purchase> purchases_;
    int nextTransaction_ = 1;
    Listener listener_;
};

}  // namespace platform
