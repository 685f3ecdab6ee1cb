#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/PhoneStore.h"

namespace platform {

// Test double of the phone store. The test says whether the services layer and the store start, which
// products the store knows and whether a purchase fails. A purchase gets the transaction id "T1",
// "T2", ... and stays pending until confirmed; every initialisation delivers the pending purchases
// again, as a store does at the next start. Answers can be held and delivered later (deliverHeld).
// Main thread only.
class FakePhoneStore final : public PhoneStore {
public:
    struct Delivery {
        std::string productId;
        std::string transactionId;
        PurchaseAnswer answer = PurchaseAnswer::PENDING;
    };

    void initializeServices(std::string_view environment, std::function<void(bool ok)> done) override;
    void initialize(const std::vector<std::string>& consumableIds, Listener listener) override;
    std::optional<Product> product(std::string_view id) const override;
    void initiatePurchase(const std::string& productId) override;
    void confirmPendingPurchase(const std::string& transactionId) override;

    // ---- script
    void setServicesResult(bool ok) { servicesOk_ = ok; }
    void setInitializeResult(bool ok) { initializeOk_ = ok; }
    // A product the store will know once initialised (only if its id was registered).
    void addProduct(Product product);
    // The next purchases fail with this reason instead of being delivered.
    void setPurchaseFailure(std::optional<std::string> reason) { failure_ = std::move(reason); }
    // A purchase left pending by an earlier run; delivered at the next initialisation.
    std::string addPendingPurchase(const std::string& productId);
    void holdAnswers(bool hold) { hold_ = hold; }
    std::size_t deliverHeld();

    // ---- inspect
    const std::string& servicesEnvironment() const { return environment_; }
    const std::vector<std::string>& registeredIds() const { return registered_; }
    bool ready() const { return ready_; }
    int initializeCalls() const { return initializeCalls_; }
    const std::vector<std::string>& purchasesStarted() const { return started_; }
    const std::vector<Delivery>& deliveries() const { return deliveries_; }
    const std::vector<std::string>& confirmed() const { return confirmed_; }
    // Pending purchases by transaction id (product id).
    const std::map<std::string, std::string>& pending() const { return pending_; }

private:
    void answer(std::function<void()> deliver);
    void deliver(const std::string& productId, const std::string& transactionId);

    bool servicesOk_ = true;
    bool initializeOk_ = true;
    bool hold_ = false;
    bool ready_ = false;
    int initializeCalls_ = 0;
    int nextTransaction_ = 1;
    std::optional<std::string> failure_;
    std::string environment_;
    std::vector<std::string> registered_;
    std::map<std::string, Product> catalogue_;
    std::map<std::string, std::string> pending_;
    std::vector<std::string> started_;
    std::vector<Delivery> deliveries_;
    std::vector<std::string> confirmed_;
    std::vector<std::function<void()>> held_;
    Listener listener_;
};

}  // namespace platform
