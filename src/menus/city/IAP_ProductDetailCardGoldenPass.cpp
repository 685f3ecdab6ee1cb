/*
 * Fills the pass's card each time it is enabled, from two sources keyed by product_id: the store's
 * product for the price and the server config's payment item for the duration.
 */
#include "menus/city/IAP_ProductDetailCardGoldenPass.h"

#include "account/IAPManager.h"
#include "account/OberServerConfig.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"

void IAP_ProductDetailCardGoldenPass::onEnable() {
    IAP_ProductDetailCard::onEnable();
    if (openAnimator) openAnimator->setTrigger(OpenButtonPressed);
    const auto product =
        G::S && G::S->iapManager ? G::S->iapManager->getProductByID(product_id) : std::nullopt;
    if (actualPrice) actualPrice->label()->text = product ? product->priceString : "";
    // Stays 0 without a config or payment item, so a zero duration replaces whatever text stood
    // there.
    int64_t duration = 0;
    if (const auto& config = OberServerConfig::current) {
        auto it = config->paymentItems.find(product_id);
        if (it != config->paymentItems.end()) duration = it->second.goldenPass;
    }
    if (durationText) durationText->label()->text = MenuText::get("daysmem", {Utils::formatTime(duration)});
}
