/*
 * Extends the base card's refresh with the pack's gem count, its bonus over SMALLEST_PACK and the
 * first-purchase hint. Gem amounts come from the server config and prices from the store, so the
 * bonus needs both sources for both packs.
 */
#include "menus/city/IAP_ProductElementGems.h"

#include <algorithm>

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/OberServerConfig.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

namespace {

// The first global resource amount of the product's payment item: the pack's gems.
std::optional<float> gemsOf(const std::string& productId) {
    // Gives none when the config, the item or its resource list is missing or empty. The kind of
    // the first resource is not checked.
    const auto& config = OberServerConfig::current;
    if (!config) return std::nullopt;
    auto it = config->paymentItems.find(productId);
    if (it == config->paymentItems.end() || !it->second.globalResources ||
        it->second.globalResources->empty())
        return std::nullopt;
    return it->second.globalResources->front().amount;
}

}  // namespace

// Compares gems per unit of price: 1200 gems at 10 against 100 at 1 is (120 x 100) / 100 - 100 =
// 20, so "+20%". The tests are written as not greater than 0 so that a NaN also gives none.
std::optional<std::string> IAP_ProductElementGems::bonusText(float a, float p, float a1, float p1) {
    if (!(p > 0.0f) || !(p1 > 0.0f) || !(a1 > 0.0f)) return std::nullopt;
    const float bonus = ((a / p) * 100.0f) / (a1 / p1) - 100.0f;
    return "+" + std::to_string(static_cast<int64_t>(Utils::roundHalfEven(bonus))) + "%";
}

void IAP_ProductElementGems::update() {
    IAP_ProductElement::update();
    // The base update tells of a hidden card only through the active flag. Going on would report a
    // missing payment item for a product that is merely not offered.
    if (!gameObject().activeSelf()) return;
    const auto gems = gemsOf(product_id);
    if (!gems) return hideBroken("no payment item with gems");
    if (gem_amount)
        gem_amount->label()->text = std::to_string(static_cast<int64_t>(Utils::roundHalfEven(*gems)));
    // The smallest pack is measured against itself and shows "+0%".
    if (relativeBonus) {
        const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
        const auto own = iap ? iap->getProductByID(product_id) : std::nullopt;
        const auto smallest = iap ? iap->getProductByID(SMALLEST_PACK) : std::nullopt;
        const auto smallestGems = gemsOf(SMALLEST_PACK);
        std::optional<std::string> text;
        if (own && smallest && smallestGems)
            text = bonusText(*gems, static_cast<float>(own->price), *smallestGems,
                             static_cast<float>(smallest->price));
        // Without a priced smallest pack there is nothing to measure against: no bonus.
        relativeBonus->gameObject().setActive(text.has_value());
        if (text) relativeBonus->label()->text = *text;
    }
    // Without an account record nothing counts as bought, so the hint shows.
    if (firstBuyDoubleHint) {
        const auto& record =
            G::S && G::S->globalMeManager ? G::S->globalMeManager->getGlobalMe() : std::nullopt;
        const bool bought = record && std::find(record->boughtGemPacks.begin(), record->boughtGemPacks.end(),
                                                product_id) != record->boughtGemPacks.end();
        firstBuyDoubleHint->setActive(!bought);
    }
}
