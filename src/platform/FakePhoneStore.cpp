/*
 * Plays a store whose purchases stay in pending_ until the app completes or confirms them.
 * initialize sets the listener and, on success, hands out what is pending; initiatePurchase adds a
 * new entry and hands it out the same way through deliver. Both go through answer, so a held step
 * acts on the readiness and listener found at delivery, not at the call.
 */
#include "platform/FakePhoneStore.h"

#include <algorithm>

namespace platform {

void FakePhoneStore::answer(std::function<void()> deliver) {
    if (hold_) {
        held_.push_back(std::move(deliver));
        return;
    }
    deliver();
}

std::size_t FakePhoneStore::deliverHeld() {
    std::vector<std::function<void()>> due;
    due.swap(held_);
    for (auto& d : due) d();
    return due.size();
}

void FakePhoneStore::initializeServices(std::string_view environment, std::function<void(bool ok)> done) {
    environment_ = environment;
    const bool ok = servicesOk_;
    answer([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

void FakePhoneStore::initialize(const std::vector<std::string>& consumableIds, Listener listener) {
    ++initializeCalls_;
    registered_ = consumableIds;
    listener_ = std::move(listener);
    const bool ok = initializeOk_;
    answer([this, ok] {
        if (!ok) {
            ready_ = false;
            if (listener_.initializeFailed) listener_.initializeFailed("the store did not start");
            return;
        }
        ready_ = true;
        if (listener_.initialized) listener_.initialized();
        // Copied first: the app may confirm while the list is walked.
        const auto still = pending_;
        // The map orders ids as text, so with ten or more pending "T10" is delivered before "T2".
        for (const auto& [transaction, productId] : still) deliver(productId, transaction);
    });
}

std::optional<PhoneStore::Product> FakePhoneStore::product(std::string_view id) const {
    if (!ready_) return std::nullopt;
    // A product must be registered by the latest initialize as well as be in the catalogue.
    if (std::find(registered_.begin(), registered_.end(), id) == registered_.end()) return std::nullopt;
    auto it = catalogue_.find(std::string(id));
    if (it == catalogue_.end()) return std::nullopt;
    return it->second;
}

void FakePhoneStore::addProduct(Product product) {
    std::string id = product.id;
    catalogue_[id] = std::move(product);
}

std::string FakePhoneStore::addPendingPurchase(const std::string& productId) {
    std::string transaction = "T" + std::to_string(nextTransaction_++);
    pending_[transaction] = productId;
    return transaction;
}

void FakePhoneStore::initiatePurchase(const std::string& productId) {
    started_.push_back(productId);
    auto failure = failure_;
    answer([this, productId, failure] {
        // The failure was copied at the call, while readiness and product are checked on delivery;
        // a purchase held since before initialisation can therefore still succeed.
        if (!ready_ || failure || !product(productId)) {
            if (listener_.purchaseFailed)
                listener_.purchaseFailed(productId, failure.value_or("the store cannot sell this product"));
            return;
        }
        // The entry is pending before the listener hears of it, so a confirmation from inside
        // processPurchase finds it.
        deliver(productId, addPendingPurchase(productId));
    });
}

void FakePhoneStore::deliver(const std::string& productId, const std::string& transactionId) {
    auto known = product(productId);
    // A pending purchase of a product no longer known is still delivered, with only its id filled
    // in.
    Product p = known ? *known : Product{productId, "", "", "", 0};
    // Without a processPurchase handler the purchase counts as PENDING and is kept for the next
    // initialisation.
    PurchaseAnswer a = PurchaseAnswer::PENDING;
    if (listener_.processPurchase) a = listener_.processPurchase(p, transactionId);
    deliveries_.push_back({productId, transactionId, a});
    // A PENDING answer does not put back an entry that the listener confirmed during the call.
    if (a == PurchaseAnswer::COMPLETE) pending_.erase(transactionId);
}

// Unknown or repeated ids are recorded too; erasing them changes nothing.
void FakePhoneStore::confirmPendingPurchase(const std::string& transactionId) {
    confirmed_.push_back(transactionId);
    pending_.erase(transactionId);
}

}  // namespace platform
