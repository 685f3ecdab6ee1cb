/*
 * Decides whether a shop card is visible, fills its prices from the store and routes a tap to the
 * purchase or to the detail card. update() checks the offer rules first and the store second, and
 * a product the store lacks goes through hideBroken. onClick hands the ids to the detail card
 * before enabling it, because the cards read them in onEnable.
 */
#include "menus/city/IAP_ProductElement.h"

#include <algorithm>
#include <stdexcept>

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/G.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "menus/city/IAP_ProductDetailCard.h"

#ifndef SHOP_DEVELOPER_ACCOUNT
#define SHOP_DEVELOPER_ACCOUNT ""
#endif

std::string IAP_ProductElement::developerAccount = SHOP_DEVELOPER_ACCOUNT;

namespace {

// Null while there is no session, manager or account record, so callers test it before use.
const GlobalMeManager::GlobalMe* account() {
    if (!G::S || !G::S->globalMeManager) return nullptr;
    const auto& record = G::S->globalMeManager->getGlobalMe();
    return record ? &*record : nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// An empty developerAccount matches nobody, not even an account with an empty user name.
bool IAP_ProductElement::isDeveloperAccount() {
    const auto* me = account();
    return !developerAccount.empty() && me && me->username == developerAccount;
}

// Hides on every call but reports only the first, since update() can meet the same fault again and
// again.
void IAP_ProductElement::hideBroken(const std::string& why) {
    gameObject().setActive(false);
    if (reported) return;
    reported = true;
    MyTaskManager::reportException(std::runtime_error("shop card " + product_id + ": " + why));
}

void IAP_ProductElement::update() {
    const auto* me = account();
    // The developer account skips all three rules, including the round's lock, but not the store
    // lookup below.
    const bool hidden = !isDeveloperAccount() &&
                        (keepDeactivatedForThisRound || (me && contains(me->onlyBuyableOnce, product_id)) ||
                         !IAPManager::isProductOffered(product_id));
    if (hidden) {
        gameObject().setActive(false);
        // An early offer that went away does not come back within this scene.
        if (product_id.rfind("early_offer", 0) == 0) keepDeactivatedForThisRound = true;
        return;
    }
    const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    const auto product = iap ? iap->getProductByID(product_id) : std::nullopt;
    if (!product) return hideBroken("the store does not know the product");
    gameObject().setActive(true);
    if (product_price) product_price->label()->text = product->priceString;
    // iap is not null here, since product came from it. A missing full price product blanks this
    // text and is reported on each update, but the card stays visible.
    if (full_price) {
        const auto full = iap->getProductByID(full_price_product_id);
        if (full) {
            full_price->label()->text = full->priceString;
        } else {
            full_price->label()->text = "";
            MyTaskManager::reportException(std::runtime_error(
                "shop card " + product_id + ": no full price product " + full_price_product_id));
        }
    }
}

void IAP_ProductElement::onClick() {
    if (!detail_card) {
        if (G::S && G::S->iapManager) G::S->iapManager->startPurchasingProcess(product_id);
        return;
    }
    // Written on every tap, also as nullopt, so that a detail card which last showed a discount
    // does not keep its full price.
    detail_card->full_price_product_id =
        full_price ? std::optional<std::string>(full_price_product_id) : std::nullopt;
    detail_card->product_id = product_id;
    // A card already open shows the new product: shown afresh.
    detail_card->gameObject().setActive(false);
    detail_card->gameObject().setActive(true);
}
