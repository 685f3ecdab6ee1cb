#pragma once

#include "platform/PaymentProvider.h"

namespace platform {

// The desktop build has no payment provider: the catalogue request and every checkout fail at once.
class DesktopPaymentProvider final : public PaymentProvider {
public:
    void getCatalog(int limit, int offset, const std::vector<std::string>& additionalFields,
                    CatalogueDone done) override;
    void setToken(const std::string& accessToken) override;
    void purchase(const std::string& sku, PurchaseDone done) override;

    static constexpr const char* unavailableReason = "no payment provider on this desktop";
};

}  // namespace platform
