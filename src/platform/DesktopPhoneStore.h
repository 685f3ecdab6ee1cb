#pragma once

#include "platform/PhoneStore.h"

namespace platform {

// The desktop has no phone store: the services layer starts, the store itself reports at once that it
// is not available, and there are no products.
class DesktopPhoneStore final : public PhoneStore {
public:
    void initializeServices(std::string_view environment, std::function<void(bool ok)> done) override;
    void initialize(const std::vector<std::string>& consumableIds, Listener listener) override;
    std::optional<Product> product(std::string_view id) const override;
    void initiatePurchase(const std::string& productId) override;
    void confirmPendingPurchase(const std::string& transactionId) override;

    static constexpr const char* unavailableReason = "no phone store on this desktop";

private:
    Listener listener_;
};

}  // namespace platform
