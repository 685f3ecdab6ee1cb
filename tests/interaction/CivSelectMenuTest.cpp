/*
 * Checks the civilisation menu: what its cards show for an account, how buying, opening and
 * choosing a card work, and how the bonus sentences are put together. The card tests set or fetch
 * the account record first and then call build(), because the cards are filled from that record.
 * The text tests need no menu and call the static text functions on tables they may edit first.
 * Tables, shop hook and chosen civilisation are static, so the fixture puts them back after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "HudFixture.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "interaction/CivCard.h"
#include "interaction/CivSelectMenu.h"

namespace {

class CivMenu : public HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        // A full copy, taken before a test can edit the tables, so TearDown can restore them
        // whatever was changed.
        savedCivs = ConfigManager::tables().civs;
        openShop = CivSelectMenu::hooks.openToBuyGems;
        // Notes how the shop was asked for instead of opening it. The lambda holds this fixture's
        // address, so it must not stay in the static hook beyond TearDown.
        CivSelectMenu::hooks.openToBuyGems = [this](bool stackOnTop) { shopOpenings.push_back(stackOnTop); };
    }
    void TearDown() override {
        CivSelectMenu::hooks.openToBuyGems = openShop;
        ConfigManager::editTables([this](ConfigManager::Tables& t) { t.civs = savedCivs; });
        CivSelectMenu::selectedCiv = -1;
        HudFixture::TearDown();
    }

    void account(int32_t gems, std::vector<int32_t> owned) {
        GlobalMeManager::GlobalMe record;
        record.diamonds = gems;
        record.ownedCivs = std::move(owned);
        g->globalMeManager->setGlobalMe(record);
    }
    // The menu with its cards, after my account record is set.
    void build() {
        // The menu is made known to the game before setUp() fills the cards, and the step lets
        // them run a first frame before a test looks at them.
        menu = CivSelectMenu::build(*eng->createObject("Menus"));
        ig->civSelectMenu = menu;
        menu->setUp();
        eng->step(0);
    }
    // The row starts with a placeholder, so civilisation 2 sits at child 3.
    CivCard* card(int32_t civ) const { return menu->cardsGrid->child(civ + 1)->getComponent<CivCard>(); }
    static bool shown(SmartButton* b) { return b->gameObject().activeSelf(); }

    std::vector<ConfigManager::Civilization> savedCivs;
    std::function<void(bool)> openShop;
    std::vector<bool> shopOpenings;
    CivSelectMenu* menu = nullptr;
};

TEST_F(CivMenu, CardsShowPriceOwnershipAndMyGems) {
    account(400, {0});
    build();
    // Three civilisations between two placeholders.
    ASSERT_EQ(menu->cardsGrid->childCount(), 5);
    EXPECT_FALSE(menu->cardsGrid->child(0)->getComponent<CivCard>());
    EXPECT_FALSE(menu->cardsGrid->child(4)->getComponent<CivCard>());

    struct Case {
        int32_t civ;
        bool owned, buyable;
        std::string gems;
    };
    // Civilisation 2 costs 500, so the 400 gems turn red, yet its buy button stays visible: being
    // short of gems is handled on the press. Civilisation 1 is neither owned nor for sale, so it
    // shows neither mark nor button.
    for (const Case& c :
         {Case{0, true, false, "<color=#00FF16>400"}, Case{1, false, false, "<color=#00FF16>400"},
          Case{2, false, true, "<color=#FF3B3B>400"}}) {
        SCOPED_TRACE(c.civ);
        CivCard* k = card(c.civ);
        EXPECT_EQ(k->id, c.civ);
        EXPECT_EQ(k->ownedText->activeSelf(), c.owned);
        EXPECT_EQ(shown(k->buyCivButton), c.buyable);
        EXPECT_EQ(text(k->yourGems), c.gems);
    }
    EXPECT_EQ(text(card(2)->gemCosts), "500");

    // Too few gems: only the shop opens, on top of the menu.
    card(2)->buyCivButtonPressed();
    EXPECT_EQ(shopOpenings, std::vector<bool>{true});
    EXPECT_FALSE(g->confirmPopUp->isOpen());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("purchaseCiv"), 0u);
}

TEST_F(CivMenu, BuyingAsksFirstThenMarksTheCardOwnedAndRefetchesMyRecord) {
    servers->serveAccountsAndWorlds(eng->nowMs());
    const int64_t id = servers->accounts()->addAccount("buyer");
    servers->accounts()->patchRecord(id, {{"diamonds", 600}, {"ownedCivs", {0}}});
    net->setMainServerAuth(servers->accounts()->issueToken(id));
    // The record must have arrived before build(), or the cards would be filled without the 600
    // gems and the owned civilisation 0.
    g->globalMeManager->refetchGlobalMe();
    ASSERT_TRUE(pumpUntil([&] { return g->globalMeManager->getGlobalMe().has_value(); }));
    build();
    CivCard* k = card(2);
    ASSERT_TRUE(shown(k->buyCivButton));

    k->buyCivButtonPressed();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
    EXPECT_TRUE(shopOpenings.empty());
    // Taken before the purchase is confirmed, so that waiting for one more fetch means the one the
    // purchase causes.
    const size_t fetches = servers->mainServer().requestCount("getUserInformation");
    // Answers the confirmation with yes; the purchase request goes out only after this.
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "getUserInformation", fetches + 1));
    const auto bought = servers->mainServer().requests("purchaseCiv");
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(bought[0].body), (nlohmann::json{{"Item1", 2}}));
    EXPECT_TRUE(k->ownedText->activeSelf());
    EXPECT_FALSE(shown(k->buyCivButton));
    EXPECT_EQ(heard("inAppPurchase"), 1);
    // The server having answered does not mean the new record is in place yet, so this waits for
    // it: 600 gems less the price of 500 leave 100.
    ASSERT_TRUE(pumpUntil([&] { return g->globalMeManager->getGlobalMe()->diamonds == 100; }));
    EXPECT_EQ(g->globalMeManager->getGlobalMe()->ownedCivs, (std::vector<int32_t>{0, 2}));
}

TEST_F(CivMenu, ASecondCardClosesTheFirstAndTheRowSnapsToIt) {
    account(0, {});
    build();
    // Both cards are pressed without a frame in between, so the first has to be closed by the
    // second press itself.
    card(0)->openCardButtonPressed();
    card(2)->openCardButtonPressed();
    EXPECT_FALSE(card(0)->currentlyOpened);
    EXPECT_TRUE(card(0)->animator->getBool("Close"));
    EXPECT_TRUE(card(2)->currentlyOpened);
    EXPECT_TRUE(card(2)->animator->getBool("Open"));
    EXPECT_FALSE(menu->isSnapped);
    // The snapping moves on in frames, so the menu has to be active for it to finish.
    menu->gameObject().setActive(true);
    ASSERT_TRUE(eng->runUntil([&] { return menu->isSnapped; }, 600));
    // The row is shifted by the card's own offset with the sign turned, which brings the card to
    // the row's origin.
    EXPECT_EQ(menu->contentTransform->localPosition.x, -card(2)->thisTransform->localPosition.x);
    // Pressed again, the open card closes.
    card(2)->openCardButtonPressed();
    EXPECT_FALSE(card(2)->currentlyOpened);
}

TEST_F(CivMenu, ChoosingACardKeepsItAndClosesTheMenu) {
    account(0, {});
    build();
    menu->open(false);
    ASSERT_TRUE(menu->isOpen());
    // Clicks the real button, so its wiring to the menu is covered. The choice is kept in a static
    // and therefore outlasts the closing of the menu.
    click(card(1)->selectCivButton);
    EXPECT_EQ(CivSelectMenu::selectedCiv, 1);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(text(menu->civNameText), g->uiStorage->civVisuals[1].civName);
}

// The separators in the templates make each slot visible in the result: an economic bonus reads as
// kind, condition, percentage and resource, as in [on|water|30|food], and an empty slot shows as
// two bars side by side.
constexpr const char* TEXTS = R"({
    "civ_specialunit_bonus": "{0}{1} / {2} / {3}",
    "civ_specialunit_damagebonus": "+{0}% damage ",
    "civ_specialunit_hpbonus": "+{0}% hp",
    "civ_specialunit_collectrate": "+{0}% collecting",
    "and": "and",
    "civ_specialunit_unitsfromage": "from the {0}",
    "civ_specialunit_unitsexplicit": "these levels",
    "antike": "ancient age", "renassaince": "renaissance", "moderne": "modern age",
    "spearmanclass": "spearmen", "hunterclass": "hunters",
    "civ_eco_bonus": "[{0}|{1}|{2}|{3}]",
    "civ_eco_terrain": "on", "civ_eco_resources": "with",
    "water": "water", "jungle": "jungle", "gold": "gold", "food": "food", "wood": "wood"
})";

TEST_F(CivMenu, BonusTextsOfTheFixtureRules) {
    useTexts(TEXTS);
    // 0.1 and 0.3 times 100 in floats are 10.000001 and 30.000002; they read as whole numbers.
    EXPECT_EQ(CivSelectMenu::getMilitCivText(0), "+10% damage and +25% hp / from the ancient age / spearmen");
    // The two bonuses of civilisation 0 are joined with nothing in between.
    EXPECT_EQ(CivSelectMenu::getEcoCivText(0), "[on|water|30|food][on|jungle|10|wood]");
    // With a single bonus the second slot stays empty and the joining word is left out.
    EXPECT_EQ(CivSelectMenu::getMilitCivText(2), "+50% collecting / from the ancient age / hunters");
}

TEST_F(CivMenu, TheEraFollowsTheSpecialTiers) {
    useTexts(TEXTS);
    struct Case {
        std::vector<int32_t> tiers;
        const char* era;
    };
    // An era is named only when the tiers match it: 1 to 3, 4 and 5, or 6 and 7. A list across all
    // of them, tier 0 included, falls back to the wording for explicit levels.
    for (const Case& c :
         {Case{{1, 2, 3}, "from the ancient age"}, Case{{4, 5}, "from the renaissance"},
          Case{{6, 7}, "from the modern age"}, Case{{0, 1, 2, 3, 4, 5, 6, 7}, "these levels"}}) {
        SCOPED_TRACE(c.era);
        ConfigManager::editTables(
            [&c](ConfigManager::Tables& t) { t.civs[0].specialUnit.tierList = c.tiers; });
        const std::string text = CivSelectMenu::getMilitCivText(0);
        // The slashes around the era make sure that it fills its whole slot and is not just part
        // of a longer text.
        EXPECT_NE(text.find(std::string(" / ") + c.era + " / "), std::string::npos) << text;
    }
}

TEST_F(CivMenu, ABonusWithoutRestrictionHasEmptyKindAndCondition) {
    useTexts(TEXTS);
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // A reference, so the edits reach the table itself. Only the second bonus is changed; the
        // first keeps its terrain and shows that the empty slots belong to one bonus alone.
        auto& bonuses = t.civs[0].economicBonuses;
        bonuses[1].humidityRestriction.reset();
        bonuses[1].globalResourceYield = GlobalResource::GOLD;
        bonuses[1].localResourceYield.reset();
    });
    EXPECT_EQ(CivSelectMenu::getEcoCivText(0), "[on|water|30|food][||10|gold]");
}

}  // namespace
