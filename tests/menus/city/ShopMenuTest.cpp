/*
 * Runs the shop menu against the fixture's fake phone store and local servers and checks which
 * cards show, what they say and when the shop refuses to open. Most tests open the shop first,
 * then change the account record with setAccount or move the engine clock, and read the result
 * from the card objects. An account change redisplays the open shop at once, while timers need an
 * engine step before their text or visibility changes. The tests also write process-wide state,
 * such as the developer account, so they lean on the fixture's teardown to clear it.
 */
#include "menus/city/ShopMenu.h"

#include "ShopFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/app/ToastManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "menus/city/IAP_ProductDetailCardPremium.h"
#include "menus/city/IAP_ProductElementGems.h"
#include "menus/city/IAP_ProductElementTimed.h"
#include "menus/city/MenuText.h"

namespace {

constexpr int64_t DAY = 86'400'000;

// Midnight UTC at the start of that date, in Unix milliseconds, the unit setClockUnixMs takes: 2
// January 1970 gives 86,400,000.
int64_t utc(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(sys_days(year{y} / month{m} / day{d}).time_since_epoch()).count();
}

class ShopMenuTest : public ShopFixture {};

TEST_F(ShopMenuTest, CardRules) {
    ig->shopMenu->open(false);
    ASSERT_TRUE(ig->shopMenu->isOpen());
    const int64_t now = eng->nowMs();
    struct Case {
        const char* name;
        // A patch over the fixture's base record, not over the previous case: a field left out
        // falls back to its base value, so registeredAt is 0 again in the two premium cases.
        nlohmann::json account;
        const char* product;
        bool shown;
    };
    // In order: each case's account record replaces the previous one, which redisplays the open shop.
    const Case cases[] = {
        {"an offer not bought yet", {{"registeredAt", now}}, "early_offer_t1", true},
        {"sold once",
         {{"onlyBuyableOnce", {"early_offer_t1"}}, {"registeredAt", now}},
         "early_offer_t1",
         false},
        {"an early offer before its day", {{"registeredAt", now}}, "early_offer_t2", false},
        {"its rule turned true: still hidden in this scene",
         {{"registeredAt", now - 2 * DAY}},
         "early_offer_t2",
         false},
        {"premium without a pass", {{"goldenPassUntil", 0}}, "premium", true},
        {"premium while the pass runs", {{"goldenPassUntil", now + DAY}}, "premium", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAccount(c.account);
        EXPECT_EQ(shown(c.product), c.shown);
    }
    // A card made anew (the next scene) asks its rule again.
    auto* fresh = ShopMenu::build(ig->shopMenu->gameObject());
    // The account is still that of the last case, with registeredAt 0, so its age already
    // satisfies the early offer's rule when these new cards first ask it. The old card stayed
    // hidden because it had been refused earlier in the same scene.
    fresh->redisplay();
    for (auto* c : fresh->allAvailableProducts)
        if (c->product_id == "early_offer_t2") {
            EXPECT_TRUE(c->gameObject().activeSelf());
        }
}

TEST_F(ShopMenuTest, TheDeveloperAccountSeesEveryCardAndIsNoneByDefault) {
    ig->shopMenu->open(false);
    const nlohmann::json soldOut = {{"username", ""}, {"onlyBuyableOnce", {"early_offer_t1"}}};
    setAccount(soldOut);
    EXPECT_FALSE(shown("early_offer_t1")) << "an empty user name is no developer account";
    // Must be set before setAccount, since the redisplay which that call causes is what compares
    // the name. It is static and outlives the test until TearDown clears it.
    IAP_ProductElement::developerAccount = "shopper";
    setAccount({{"username", "shopper"}, {"onlyBuyableOnce", {"early_offer_t1"}}});
    EXPECT_TRUE(shown("early_offer_t1"));
    EXPECT_TRUE(shown("early_offer_t2"));
}

TEST_F(ShopMenuTest, SeasonalCardCountsDownAndHidesWhenTheSaleEnds) {
    eng->setClockUnixMs(utc(2026, 10, 31));
    ig->shopMenu->open(false);
    auto* timed = dynamic_cast<IAP_ProductElementTimed*>(card("timed_offer_halloween_t1"));
    ASSERT_TRUE(timed && timed->gameObject().activeSelf());
    // The step gives the card a frame to write its countdown. From midnight on 31 October, "1d
    // 23h" puts the end of the sale close to midnight on 2 November, so the jump to 3 November
    // below lies past it.
    eng->step(0);
    EXPECT_EQ(timed->timeLeftText->label()->text, "1d 23h");
    eng->setClockUnixMs(utc(2026, 11, 3));
    eng->step(0);
    EXPECT_FALSE(timed->gameObject().activeSelf());
}

TEST_F(ShopMenuTest, BrokenCardsHideAndAreReported) {
    struct Case {
        const char* productId;
        const char* kind;
    };
    const Case cases[] = {
        {"no_such_product", "plain"},         // unknown to the store
        {"offerwithoutunderscore", "timed"},  // its own sale name, which has no timer
        {"premium", "gems"},                  // a gem card whose payment item gives no gems
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId);
        auto* o = eng->createObject(std::string("Card-") + c.productId);
        IAP_ProductElement* element = nullptr;
        if (std::string(c.kind) == "timed") {
            element = o->addComponent<IAP_ProductElementTimed>();
        } else if (std::string(c.kind) == "gems") {
            element = o->addComponent<IAP_ProductElementGems>();
        } else {
            element = o->addComponent<IAP_ProductElement>();
        }
        // Assigned before the first update, because the card looks up its product by this id.
        element->product_id = c.productId;
        // Counted anew for each card, so reports from earlier cases don't matter. The two rounds
        // below then prove that a card which stays broken adds one report, not one per frame.
        const size_t before = reports().size();
        // A timed card checks its timer on its frames; the others when the shop redisplays.
        for (int twice = 0; twice < 2; ++twice) {
            element->update();
            eng->step(0);
        }
        EXPECT_FALSE(o->activeSelf());
        EXPECT_EQ(reports().size(), before + 1) << "reported once";
    }
    EXPECT_EQ(IAPManager::saleKeyOf("offerwithoutunderscore"), "offerwithoutunderscore");
}

TEST_F(ShopMenuTest, GemBonusAgainstTheSmallestPack) {
    ig->shopMenu->open(false);
    auto* t1 = dynamic_cast<IAP_ProductElementGems*>(card("gems_t1"));
    auto* t2 = dynamic_cast<IAP_ProductElementGems*>(card("gems_t2"));
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(t2->gem_amount->label()->text, "1200");
    // Gems per unit of price against the smallest pack: 1200 / 9.99 is about 120.1 and 500 / 4.99
    // about 100.2, a ratio of 1.199, shown rounded as +20%. The smallest pack measured against
    // itself gives +0%.
    EXPECT_EQ(t2->relativeBonus->label()->text, "+20%");
    EXPECT_EQ(t1->relativeBonus->label()->text, "+0%");
    EXPECT_TRUE(t2->firstBuyDoubleHint->activeSelf());
    setAccount({{"boughtGemPacks", {"gems_t2"}}});
    EXPECT_FALSE(t2->firstBuyDoubleHint->activeSelf());
    // The smallest pack free or without a price: nothing to measure against.
    EXPECT_EQ(IAP_ProductElementGems::bonusText(1200, 9.99f, 500, 0), std::nullopt);
    EXPECT_EQ(IAP_ProductElementGems::bonusText(1200, 9.99f, 500, -1), std::nullopt);
}

TEST_F(ShopMenuTest, OpenToBuyPremiumWaitsForAShownPremiumCard) {
    auto* detail = dynamic_cast<IAP_ProductDetailCardPremium*>(card("premium")->detail_card);
    ASSERT_TRUE(detail);
    // The running pass hides the premium card, so the request below cannot be met at once. The
    // shop opens anyway and keeps "premium" as a pending search, which the next redisplay that
    // shows the card fulfils and clears.
    setAccount({{"goldenPassUntil", eng->nowMs() + DAY}});
    ShopMenu::openToBuyPremium(false);
    EXPECT_TRUE(ig->shopMenu->isOpen());
    EXPECT_FALSE(detail->gameObject().activeSelf());
    EXPECT_EQ(ig->shopMenu->cachedSearchStringForProductId, "premium");
    EXPECT_EQ(ig->shopMenu->cardScrollRect->horizontalNormalizedPosition(), 0.0f);

    setAccount({{"goldenPassUntil", 0}});  // the pass ran out: the premium card shows and opens
    EXPECT_TRUE(detail->gameObject().activeSelf());
    EXPECT_FALSE(ig->shopMenu->cachedSearchStringForProductId);
    EXPECT_EQ(detail->actualPriceIfNotDC->label()->text, "7,99 €");
    EXPECT_EQ(detail->durationText->label()->text, "daysmem");  // the key: no language storage here
    // Raises the purchase event directly, without buying anything at the store, to check only that
    // the detail card listens for it.
    IAPManager::triggerOnPurchaseEvent();
    EXPECT_FALSE(detail->gameObject().activeSelf()) << "a completed purchase closes the card";
}

TEST_F(ShopMenuTest, WithoutPurchasesTheShopStaysClosed) {
    // Set before the new manager is built, as the fixture's own manager has already started
    // against a working store.
    doubles->doubles().phoneStore.setInitializeResult(false);
    auto* none = IAPManager::build(g->gameObject());
    g->iapManager = none;  // a purchase manager whose store never became ready, no provider
    ShopMenu::openToBuyGems(false);
    EXPECT_FALSE(ig->shopMenu->isOpen());
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().message, "SHOP WAS NOT INITIALIZED !!!");
    EXPECT_TRUE(g->toastManager->messageWarning->activeSelf());
    const auto* toast = g->toastManager->messageWarning->child(0)->getComponent<SmartText>();
    ASSERT_TRUE(toast && toast->label());
    EXPECT_EQ(toast->label()->text, MenuText::get("shop_not_available_error"));
}

TEST_F(ShopMenuTest, StoreSwitchOnlyWithBothPaymentWays) {
    // The process id keeps test processes running at the same time out of each other's settings
    // folder.
    const auto home = std::filesystem::temp_directory_path() / ("shop-test-" + std::to_string(::getpid()));
    eng->app().persistentDataPath = home.string();
    // Comes after the path is changed and before the first setting is written, so that the storage
    // works in the temporary folder.
    DiskUtils::init();
    ig->shopMenu->open(false);
    SettingsManager::writeGlobalDiskSetting(ShopMenu::FORCE_EXTERNAL_PAYMENT, true);
    ig->shopMenu->redisplayExternalStoreSwitch();
    EXPECT_FALSE(ig->shopMenu->useExternalStoreText->activeSelf()) << "the provider is not available";
    EXPECT_FALSE(ig->shopMenu->useExternalStoreSwitch->activeSelf());
    // Hiding the switch leaves the stored choice alone. Only the toggle below flips it, from true
    // to false.
    EXPECT_TRUE(SettingsManager::readGlobalDiskSettingAs<bool>(ShopMenu::FORCE_EXTERNAL_PAYMENT));
    ig->shopMenu->toggleExternalStoreSwitch();
    EXPECT_FALSE(SettingsManager::readGlobalDiskSettingAs<bool>(ShopMenu::FORCE_EXTERNAL_PAYMENT));
    std::filesystem::remove_all(home);
}

}  // namespace
