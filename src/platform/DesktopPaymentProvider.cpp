/*
 * Refuses catalogue and purchase requests inside the call, both with the same reason text; the
 * token is ignored and empty callbacks are skipped.
 */
#include "platform/DesktopPaymentProvider.h"

namespace platform {

void DesktopPaymentProvider::getCatalog(int, int, const std::vector<std::string>&, CatalogueDone done) {
    if (done) done(std::nullopt, unavailableReason);
}

void DesktopPaymentProvider::setToken(const std::string&) {}

void DesktopPaymentProvider::purchase(const std::string&, PurchaseDone done) {
    if (done) done(std::nullopt, unavailableReason);
}

}  // namespace platform
