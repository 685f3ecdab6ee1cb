/*
 * Drives the in-game shop: other screens call the static entry points, which scroll the card row
 * to one end and may leave a product search behind. Enabling the menu draws the store switch, runs
 * redisplay() and subscribes to account changes, so a changed account redraws the cards until the
 * menu is disabled. During redisplay() the cards update in list order, and a pending search clicks
 * the first visible match and is then dropped. build() creates the objects and fills the card
 * list, so the order of its calls decides both the row and which card wins a search.
 */
#include "menus/city/ShopMenu.h"

#include <stdexcept>

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/DeluxeCard.h"
#include "menus/city/FlagPackCard.h"
#include "menus/city/IAP_ProductDetailCardGoldenPass.h"
#include "menus/city/IAP_ProductDetailCardPremium.h"
#include "menus/city/IAP_ProductElement.h"
#include "menus/city/IAP_ProductElementGems.h"
#include "menus/city/IAP_ProductElementTimed.h"
#include "menus/city/MenuText.h"

// ---- open-to-buy

void ShopMenu::openAt(float position, std::optional<std::string> search, bool stackOnTop) {
    ShopMenu* shop = InGameCityMenus::S ? InGameCityMenus::S->shopMenu : nullptr;
    if (!shop) return;
    // Stored before open(), because the redisplay() run from onEnable() is what consumes it. A
    // call without a search leaves a pending one as it is.
    if (search) shop->cachedSearchStringForProductId = std::move(search);
    shop->open(stackOnTop);
    if (shop->cardScrollRect) shop->cardScrollRect->setHorizontalNormalizedPosition(position);
}

void ShopMenu::openToBuyGems(bool stackOnTop) {
    openAt(1.0f, std::nullopt, stackOnTop);
}
void ShopMenu::openToBuyPremium(bool stackOnTop) {
    // Matching is by substring, so "goldenpass_to_premium_upgrade_1" fits as well. The plain
    // premium card stands earlier in the list and wins while it is shown; with it hidden, the
    // upgrade card can be the one that opens.
    openAt(0.0f, std::string("premium"), stackOnTop);
}
void ShopMenu::openToBuyGoldenPass(bool stackOnTop) {
    // The upgrade card's id also contains "goldenpass" and it stands before the pass card, so
    // while the upgrade card is shown it is the one clicked.
    openAt(0.0f, std::string("goldenpass"), stackOnTop);
}
void ShopMenu::openToBuyTimedOffer(bool stackOnTop) {
    openAt(0.0f, std::nullopt, stackOnTop);
}

// ---- the menu

bool ShopMenu::isAllowedToOpen() {
    // G::S is tested again for the toast below, since a missing G::S is itself one of the reasons
    // to refuse. The exception object is just handed to the reporter, not thrown.
    if (G::S && G::S->iapManager && G::S->iapManager->isAvailable()) return true;
    MyTaskManager::reportException(std::runtime_error("SHOP WAS NOT INITIALIZED !!!"));
    if (G::S && G::S->toastManager)
        G::S->toastManager->postWarningMessage(MenuText::get("shop_not_available_error"));
    return false;
}

void ShopMenu::redisplayExternalStoreSwitch() {
    const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    // With one payment way or none, the stored setting is not even read and all three objects are
    // hidden. With both, exactly one of the two looks is shown together with the text.
    const bool both = iap && iap->nativeAvailable() && iap->externalAvailable();
    const bool external = both && SettingsManager::readGlobalDiskSettingAs<bool>(FORCE_EXTERNAL_PAYMENT);
    if (useExternalStoreSwitch) useExternalStoreSwitch->setActive(both && external);
    if (useNativeStoreSwitch) useNativeStoreSwitch->setActive(both && !external);
    if (useExternalStoreText) useExternalStoreText->setActive(both);
}

void ShopMenu::toggleExternalStoreSwitch() {
    // The redraw has to follow the write, because redisplayExternalStoreSwitch() reads the setting
    // back from storage instead of taking the new value as an argument.
    SettingsManager::writeGlobalDiskSetting(
        FORCE_EXTERNAL_PAYMENT, !SettingsManager::readGlobalDiskSettingAs<bool>(FORCE_EXTERNAL_PAYMENT));
    redisplayExternalStoreSwitch();
}

void ShopMenu::redisplay() {
    if (everythingCrossWorldExplanation)
        everythingCrossWorldExplanation->label()->text = MenuText::get(
            "everythingcrossworldexplanation", {MenuText::get("premium"), MenuText::get("goldenpass")});
    for (IAP_ProductElement* card : allAvailableProducts) {
        if (!card) continue;
        // Runs before the active state is read, so that the search judges the card by its state
        // after this update, not by that of the previous pass.
        card->update();
        if (cachedSearchStringForProductId && card->gameObject().activeSelf() &&
            card->product_id.find(*cachedSearchStringForProductId) != std::string::npos) {
            // The search is cleared before the click, so a redisplay set off by onClick() could
            // not click again. The loop goes on, and the remaining cards are still updated.
            cachedSearchStringForProductId.reset();
            card->onClick();
        }
    }
    // The row has no layout of its own to rebuild: the cards keep their places and hidden ones take
    // no room.
}

void ShopMenu::onEnable() {
    OverlayMenu::onEnable();
    redisplayExternalStoreSwitch();
    redisplay();
    // The handler captures this, so the subscription must not outlive the time the menu is
    // enabled; onDisable() drops it. Changes missed while disabled are made good by the
    // redisplay() above at the next enabling.
    accountChange = GlobalMeManager::onGlobalMeChange.subscribe([this] { redisplay(); });
}

void ShopMenu::onDisable() {
    accountChange.reset();
}

// ---- the scene's objects

namespace {

// The trigger is registered under the constant from the detail card class, so the name set here
// and the one used there cannot drift apart.
engine::Animator* openAnimator(engine::GameObject& o) {
    auto* a = o.addComponent<engine::Animator>();
    a->addParameter(IAP_ProductDetailCard::OPEN_TRIGGER, engine::Animator::ParameterType::TRIGGER);
    return a;
}

// Builds one card named after its product, such as "Card-premium", with an empty price label and a
// buy button that forwards to the card's onClick(). The caller sets whatever is special to the
// card type through the returned pointer.
template <class Card>
Card* productCard(engine::GameObject& row, const std::string& productId, ShopMenu& shop) {
    engine::GameObject* o = UiBuild::object(row, "Card-" + productId);
    auto* card = o->addComponent<Card>();
    card->product_id = productId;
    card->product_price = SmartText::build(*o, "Price", "");
    auto* button = SmartButton::build(*o, "Buy");
    button->bindEditorListener([card] { card->onClick(); });
    // The order of these calls is the order in which redisplay() updates and searches the cards.
    // The flag packs are built without being given the shop, so they are not entered here.
    shop.allAvailableProducts.push_back(card);
    return card;
}

}  // namespace

// The returned component sits on the new root object. The detail cards are made before the product
// cards because the latter are given pointers to them.
ShopMenu* ShopMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "ShopMenu");
    auto* shop = root->addComponent<ShopMenu>();
    shop->everythingCrossWorldExplanation = SmartText::build(*root, "CrossWorldExplanation", "");

    engine::GameObject* storeSwitch = UiBuild::object(*root, "StoreSwitch");
    auto* toggle = SmartButton::build(*storeSwitch, "Toggle");
    toggle->bindEditorListener([shop] { shop->toggleExternalStoreSwitch(); });
    shop->useNativeStoreSwitch = UiBuild::object(*storeSwitch, "NativeStore");
    shop->useExternalStoreSwitch = UiBuild::object(*storeSwitch, "ExternalStore");
    shop->useExternalStoreText =
        &SmartText::build(*storeSwitch, "ExternalStoreText", "§useexternalstore§")->gameObject();

    engine::GameObject* view = UiBuild::object(*root, "Cards");
    shop->cardScrollRect = view->addComponent<engine::ScrollRect>();
    engine::GameObject* row = UiBuild::object(*view, "Row");
    shop->cardScrollRect->content = row->getComponent<engine::RectTransform>();

    // The detail cards, hidden until a card opens one.
    engine::GameObject* details = UiBuild::object(*root, "DetailCards");
    engine::GameObject* passObject = UiBuild::object(*details, "GoldenPassDetailCard");
    auto* pass = passObject->addComponent<IAP_ProductDetailCardGoldenPass>();
    pass->actualPrice = SmartText::build(*passObject, "Price", "");
    pass->durationText = SmartText::build(*passObject, "Duration", "");
    pass->openAnimator = openAnimator(*passObject);
    SmartButton::build(*passObject, "Buy")->bindEditorListener([pass] { pass->btn_buy(); });
    SmartButton::build(*passObject, "Close")->bindEditorListener([pass] { pass->btn_close(); });
    passObject->setActive(false);

    engine::GameObject* premiumObject = UiBuild::object(*details, "PremiumDetailCard");
    auto* premium = premiumObject->addComponent<IAP_ProductDetailCardPremium>();
    // The discounted look holds a full price beside the actual one, the plain look just the actual
    // one, so each has its own price label.
    premium->ifDiscount = UiBuild::object(*premiumObject, "IfDiscount");
    premium->discountedFromPrice = SmartText::build(*premium->ifDiscount, "FullPrice", "");
    premium->actualPriceIfDC = SmartText::build(*premium->ifDiscount, "Price", "");
    premium->ifNotDiscount = UiBuild::object(*premiumObject, "IfNotDiscount");
    premium->actualPriceIfNotDC = SmartText::build(*premium->ifNotDiscount, "Price", "");
    premium->ifOwnPass = UiBuild::object(*premiumObject, "IfOwnPass");
    premium->explanation = SmartText::build(*premiumObject, "Explanation", "§premiumdiscountexplanation§");
    premium->durationText = SmartText::build(*premiumObject, "Duration", "");
    premium->openAnimator = openAnimator(*premiumObject);
    engine::GameObject* deluxeObject = UiBuild::object(*premiumObject, "Deluxe");
    auto* deluxe = deluxeObject->addComponent<DeluxeCard>();
    deluxe->descriptionLA = SmartText::build(*deluxeObject, "Description", "§premium§");
    SmartButton::build(*premiumObject, "Buy")->bindEditorListener([premium] { premium->btn_buy(); });
    SmartButton::build(*premiumObject, "Close")->bindEditorListener([premium] { premium->btn_close(); });
    premiumObject->setActive(false);

    // Start of the row: offers, premium, the pass and the seasonal offers.
    for (const char* id : {"early_offer_t1", "early_offer_t2", "early_offer_t3", "early_offer_t4"})
        productCard<IAP_ProductElement>(*row, id, *shop);
    productCard<IAP_ProductElement>(*row, "premium", *shop)->detail_card = premium;
    auto* upgrade = productCard<IAP_ProductElement>(*row, "goldenpass_to_premium_upgrade_1", *shop);
    // Shares the premium detail card, and names "premium" as the product for its full price, while
    // its own product id remains that of the upgrade.
    upgrade->detail_card = premium;
    upgrade->full_price = SmartText::build(upgrade->gameObject(), "FullPrice", "");
    upgrade->full_price_product_id = "premium";
    productCard<IAP_ProductElement>(*row, "goldenpass", *shop)->detail_card = pass;
    for (const char* id :
         {"timed_offer_halloween_t1", "timed_offer_christmas_t1", "timed_offer_newyear_t1"}) {
        auto* timed = productCard<IAP_ProductElementTimed>(*row, id, *shop);
        timed->timeLeftText = SmartText::build(timed->gameObject(), "TimeLeft", "");
    }
    // The flag packs, paid in gems.
    for (int32_t pack = 0; pack < 2; ++pack) FlagPackCard::build(*row, pack);
    // End of the row: the gem packs.
    for (const char* id : {"gems_t1", "gems_t2", "gems_t3", "gems_t4", "gems_t5"}) {
        auto* gems = productCard<IAP_ProductElementGems>(*row, id, *shop);
        gems->gem_amount = SmartText::build(gems->gameObject(), "Gems", "");
        gems->relativeBonus = SmartText::build(gems->gameObject(), "Bonus", "");
        gems->firstBuyDoubleHint = UiBuild::object(gems->gameObject(), "FirstBuyDouble");
    }
    // Hidden last, when the shop's fields and the card list are filled, so that the first opening
    // finds them complete.
    root->setActive(false);
    return shop;
}
