/*
 * Turns catalogue requests and checkouts into scripted answers. Each call records its arguments
 * and copies its outcome into a closure, so later script changes do not reach an answer already
 * held. answer runs the closure at once or queues it, and deliverHeld empties the queue before
 * running it.
 */
#include "platform/FakePaymentProvider.h"

namespace platform {

void FakePaymentProvider::answer(std::function<void()> deliver) {
    if (hold_) {
        held_.push_back(std::move(deliver));
        return;
    }
    deliver();
}

std::size_t FakePaymentProvider::deliverHeld() {
    std::vector<std::function<void()>> due;
    due.swap(held_);
    for (auto& d : due) d();
    return due.size();
}

void FakePaymentProvider::getCatalog(int limit, int offset, const std::vector<std::string>& additionalFields,
                                     CatalogueDone done) {
    catalogueRequests_.push_back({limit, offset, additionalFields});
    auto items = catalogue_;
    answer([items = std::move(items), done = std::move(done)] {
        if (!done) return;
        if (items) {
            done(items, "");
        } else {
            done(std::nullopt, "catalogue not available");
        }
    });
}

void FakePaymentProvider::purchase(const std::string& sku, PurchaseDone done) {
    purchases_.emplace_back(sku, token_);
    std::optional<int64_t> order;
    // A failed checkout uses up no id: success, failure, success gives 1001, none, 1002.
    if (!failure_) order = nextOrder_++;
    auto error = failure_.value_or("");
    answer([order, error, done = std::move(done)] {
        if (done) done(order, error);
    });
}

}  // namespace platform
