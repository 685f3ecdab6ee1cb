/*
 * Fills the premium card on enable in one of two layouts, chosen by whether full_price_product_id
 * is set. Prices come from the store and the duration from the server config, so the opening card
 * has to set both ids before it activates this one.
 */
#include "menus/city/IAP_ProductDetailCardPremium.h"

#include "account/IAPManager.h"
#include "account/OberServerConfig.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"

namespace {

// Scene references may be null; such an object is skipped.
void show(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

}  // namespace

void IAP_ProductDetailCardPremium::onEnable() {
    IAP_ProductDetailCard::onEnable();
    if (openAnimator) openAnimator->setTrigger(OpenButtonPressed);
    const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    const auto product = iap ? iap->getProductByID(product_id) : std::nullopt;
    const std::string price = product ? product->priceString : "";
    // Decided by the id alone: a full price id the store does not know still selects the discount
    // layout, with an empty struck-through price.
    const bool discount = full_price_product_id.has_value();
    if (explanation) show(&explanation->gameObject(), discount);
    show(ifDiscount, discount);
    show(ifNotDiscount, !discount);
    show(ifOwnPass, discount);
    if (discount) {
        const auto full = iap ? iap->getProductByID(*full_price_product_id) : std::nullopt;
        UiBuild::writeText(actualPriceIfDC, price);
        UiBuild::writeText(discountedFromPrice, full ? full->priceString : "");
    } else {
        UiBuild::writeText(actualPriceIfNotDC, price);
    }
    // Stays 0 when the config or the payment item is missing.
    int64_t duration = 0;
    if (const auto& config = OberServerConfig::current) {
        auto it = config->paymentItems.find(product_id);
        if (it != config->paymentItems.end()) duration = it->second.premium;
    }
    UiBuild::writeText(durationText, MenuText::get("daysmem", {Utils::formatTime(duration)}));
}
