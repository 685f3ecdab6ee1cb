#include "platform/DesktopPhoneStore.h"

namespace platform {

void DesktopPhoneStore::initializeServices(std::string_view, std::function<void(bool ok)> done) {
    if (done) done(true);
}

void DesktopPhoneStore::initialize(const std::vector<std::string>&, Listener listener) {
    listener_ = std::move(listener);
    if (listener_.initializeFailed) listener_.initializeFailed(unavailableReason);
}

std::optional<PhoneStore::Product> DesktopPhoneStore::product(std::string_view) const {
    return std::nullopt;
}

void DesktopPhoneStore::initiatePurchase(const std::string& productId) {
    if (listener_.purchaseFailed) listener_.purchaseFailed(productId, unavailableReason);
}

void DesktopPhoneStore::confirmPendingPurchase(const std::string&) {}

}  // namespace platform
