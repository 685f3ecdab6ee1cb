#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/PaymentProvider.h"

namespace platform {

// Test double of the payment provider. The test gives the catalogue (or makes it fail) and says how
// checkouts end: orders get the ids 1001, 1002, ... unless a failure is set. Answers can be held and
// delivered later (deliverHeld). Main thread only.
class FakePaymentProvider final : public PaymentProvider {
public:
    struct CatalogueRequest {
        int limit = 0;
        int offset = 0;
        std::vector<std::string> additionalFields;
    };

    void getCatalog(int limit, int offset, const std::vector<std::string>& additionalFields,
                    CatalogueDone done) override;
    void setToken(const std::string& accessToken) override { token_ = accessToken; }
    void purchase(const std::string& sku, PurchaseDone done) override;

    // ---- script
    // None: the catalogue request fails.
    void setCatalogue(std::optional<std::vector<Item>> items) { catalogue_ = std::move(items); }
    void setPurchaseFailure(std::optional<std::string> error) { failure_ = std::move(error); }
    void holdAnswers(bool hold) { hold_ = hold; }
    std::size_t deliverHeld();

    // ---- inspect
    const std::vector<CatalogueRequest>& catalogueRequests() const { return catalogueRequests_; }
    const std::string& token() const { return token_; }
    // (sku, token set at the time) of every checkout started.
    const std::vector<std::pair<std::string, std::string>>& purchases() const { return purchases_; }

private:
    void answer(std::function<void()> deliver);

    std::optional<std::vector<Item>> catalogue_;
    std::optional<std::string> failure_;
    bool hold_ = false;
    int64_t nextOrder_ = 1001;
    std::string token_;
    std::vector<CatalogueRequest> catalogueRequests_;
    std::vector<std::pair<std::string, std::string>> purchases_;
    std::vector<std::function<void()>> held_;
};

}  // namespace platform
