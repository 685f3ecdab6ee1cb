/*
 * Starts the purchase of the shown product and holds the purchase-complete subscription only while
 * the card is enabled.
 */
#include "menus/city/IAP_ProductDetailCard.h"

#include "account/IAPManager.h"
#include "account/G.h"
#include "engine/GameObject.h"

void IAP_ProductDetailCard::btn_buy() {
    if (G::S && G::S->iapManager) G::S->iapManager->startPurchasingProcess(product_id);
}

void IAP_ProductDetailCard::btn_close() {
    gameObject().setActive(false);
}

void IAP_ProductDetailCard::onEnable() {
    BetterBehaviour::onEnable();
    // The product is not compared, so any completed purchase closes the card.
    purchaseComplete = IAPManager::onPurchaseComplete.subscribe([this] { btn_close(); });
}

void IAP_ProductDetailCard::onDisable() {
    purchaseComplete.reset();
}
