/*
 * Simulates a shop over a fixed catalogue. initialize stores the listener and picks the products
 * on offer; a purchase is recorded, delivered to the listener, and then confirmed at once or left
 * open for a later confirmPendingPurchase. Open purchases live in memory, so only another
 * initialize on the same object delivers them again. There is no lock, and listeners run inside
 * these calls.
 */
#include "platform/DesktopPhoneStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/PrivateFiles.h"

namespace platform {

// An empty folder leaves the log path empty, which turns logging off.
DesktopPhoneStore::DesktopPhoneStore(std::vector<Product> catalogue, std::filesystem::path logFolder)
    : catalogue_(std::move(catalogue)), logFile_(logFolder.empty() ? logFolder : logFolder / "store.log") {}

void DesktopPhoneStore::initializeServices(std::string_view, std::function<void(bool ok)> done) {
    if (done) done(true);
}

void DesktopPhoneStore::initialize(const std::vector<std::string>& consumableIds, Listener listener) {
    // Stored before the catalogue check, so that later purchases can still report their failure.
    listener_ = std::move(listener);
    if (catalogue_.empty()) {
        if (listener_.initializeFailed) listener_.initializeFailed(unavailableReason);
        return;
    }
    products_.clear();
    for (const Product& p : catalogue_)
        if (std::find(consumableIds.begin(), consumableIds.end(), p.id) != consumableIds.end())
            products_[p.id] = p;
    if (listener_.initialized) listener_.initialized();
    // As a store does at its next start: what the app has not confirmed comes again.
    const std::vector<Purchase> taken = purchases_;
    // The loop walks a copy because a listener may buy again from inside processPurchase, and that
    // push_back could invalidate iterators into purchases_.
    for (const Purchase& p : taken) {
        auto product = products_.find(p.productId);
        if (!p.confirmed && product != products_.end()) deliver(product->second, p.transactionId);
    }
}

std::optional<PhoneStore::Product> DesktopPhoneStore::product(std::string_view id) const {
    auto it = products_.find(std::string(id));
    if (it == products_.end()) return std::nullopt;
    return it->second;
}

void DesktopPhoneStore::initiatePurchase(const std::string& productId) {
    auto product = products_.find(productId);
    if (product == products_.end()) {
        if (listener_.purchaseFailed)
            listener_.purchaseFailed(productId, catalogue_.empty() ? unavailableReason : "unknown product");
        return;
    }
    const std::string transactionId = "desktop-" + std::to_string(nextTransaction_++);
    // Recorded before delivery, since a COMPLETE answer makes confirmPendingPurchase look for this
    // entry.
    purchases_.push_back({productId, transactionId, false});
    log("purchase", productId, transactionId);
    deliver(product->second, transactionId);
}

void DesktopPhoneStore::deliver(const Product& product, const std::string& transactionId) {
    // Without a handler the purchase stays unconfirmed.
    if (!listener_.processPurchase) return;
    if (listener_.processPurchase(product, transactionId) == PurchaseAnswer::COMPLETE)
        confirmPendingPurchase(transactionId);
}

void DesktopPhoneStore::confirmPendingPurchase(const std::string& transactionId) {
    for (Purchase& p : purchases_) {
        // An unknown or already confirmed id changes nothing, so confirming twice logs once.
        if (p.transactionId != transactionId || p.confirmed) continue;
        p.confirmed = true;
        log("confirmed", p.productId, transactionId);
    }
}

void DesktopPhoneStore::log(const std::string& event, const std::string& productId,
                            const std::string& transactionId) {
    if (logFile_.empty()) return;
    // The event name itself is the JSON key, as in "purchase":"gems".
    const nlohmann::ordered_json line = {
        {"time", PrivateFiles::utcTimestamp()}, {event, productId}, {"transaction", transactionId}};
    std::string error;
    PrivateFiles::appendLine(
        logFile_, line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), error);
}

}  // namespace platform
