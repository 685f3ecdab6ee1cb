/*
 * Checks the flag tab of the premium menu, from its inventory and city rows down to the requests
 * that reach the fixture's server. SetUp puts the record in place, then builds and opens the menu;
 * later changes go through the record or straight into the client's cities, after which the page
 * or row is refreshed. An action selects an inventory flag, presses a row or the craft button,
 * answers the confirm pop-up through onFinish where one opens, and is judged by the request bodies
 * and the redrawn rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PremiumMenuFixture.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/UiStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "engine/ui/Button.h"
#include "menus/city/InventoryFlagItem.h"

namespace {

// The flag tab open (no premium). Every flag type: four free flags of level 0, one of each other level.
class PremiumMenuFlagPageTest : public PremiumMenuFixture {
protected:
    void SetUp() override {
        PremiumMenuFixture::SetUp();
        const int64_t now = eng->nowMs();
        // The capital carries a base-resource flag of level 1, its cooldown over; the town none, under a
        // name that would open a tag.
        patchCity(0, {{"flag", {{"Item1", 0}, {"Item2", 1}, {"Item3", now - 1}}}});
        patchCity(1, {{"name", "<b>Town"}});
        // The record has to be patched before this call, because the rows are made here from the
        // cities it holds.
        build();
        open();
        page = menu->premiumMenuFlagPage;
        popUp = g->confirmPopUp;
    }
    void TearDown() override {
        // Cleared before the base class takes the scene down, so the global does not go on
        // pointing at the storage made by useEquipText().
        g->languageStorage = nullptr;
        PremiumMenuFixture::TearDown();
    }
    // The English text of the equip question (keys lower case).
    void useEquipText() {
        engine::GameObject* obj = eng->createObject("Languages");
        // The object stays inactive until the language table is filled, so whatever the component
        // does on activation finds the text already there.
        obj->setActive(false);
        auto* lang = obj->addComponent<LanguageStorage>();
        lang->languages = {{"English", "en", "English", "",
                            R"({"equip-flag-confirmation_desc": "Over {0} for {1}?"})", "", "", ""}};
        obj->setActive(true);
        g->languageStorage = lang;
    }

    // Searches inactive items too and returns null when the inventory has no such flag, which the
    // tests also use to prove an item absent.
    InventoryFlagItem* item(int type, int level) const {
        for (auto* i :
             page->cityFlagInventoryParent->gameObject().getComponentsInChildren<InventoryFlagItem>(true))
            if (i->getInfo() == std::pair{static_cast<PlayerFlagType>(type), level}) return i;
        return nullptr;
    }
    void select(int type, int level) {
        InventoryFlagItem* i = item(type, level);
        // A failed ASSERT leaves only this helper, not the calling test; the test goes on with the
        // old selection and is marked failed.
        ASSERT_TRUE(i);
        page->cityFlagInventoryParent->selectThis(i);
    }
    void setFree(int type, int level, int owned) {
        auto record = routes->record();
        // Item2 is the number of free flags. The craft panel is not read again until a selection
        // or onFlagSelectChange() follows.
        record["flags"][type][level]["Item2"] = owned;
        useRecord(record);
    }
    // Only for a city that has a row on the page, since rowOf() returns null otherwise.
    CityFlagManagementRow& row(int64_t cityId) { return *rowOf<CityFlagManagementRow>(*page, cityId); }
    size_t sent(const std::string& route) const { return servers->worldServer().requests(route).size(); }

    PremiumMenuFlagPage* page = nullptr;
    ConfirmPopUp* popUp = nullptr;
};

TEST_F(PremiumMenuFlagPageTest, TheFlagTabShowsMyCitiesAndInventory) {
    EXPECT_EQ(menu->tabButtonFrame->getSelected<TabSelector>(), menu->flagTabButton);
    EXPECT_EQ(page->cityManagementRows.size(), 2u);
    EXPECT_TRUE(row(CAPITAL).flagEquippedParent->activeSelf());
    EXPECT_FALSE(row(CAPITAL).noFlagEquippedParent->activeSelf());
    EXPECT_EQ(text(row(CAPITAL).descriptionText), "+20% BASERESOURCEFLAG_desc");
    EXPECT_TRUE(row(TOWN).noFlagEquippedParent->activeSelf());
    EXPECT_EQ(text(row(TOWN).cityName), RichTextEscape::escape("<b>Town"));
    // Seven flag types of four levels each make 28 items.
    EXPECT_EQ(page->cityFlagInventoryParent->gameObject().childCount(), 7 * 4);
    EXPECT_FALSE(page->cityFlagUnselectButton->gameObject().activeSelf());
}

TEST_F(PremiumMenuFlagPageTest, EachFlagTypeWalksItsOwnLevels) {
    auto record = routes->record();
    // The braces make a JSON array because the two elements are objects; nlohmann makes an object
    // only from pairs that start with a string.
    record["flags"][1] = {record["flags"][1][0],
                          record["flags"][1][1]};  // 2 levels of type 1, none of type 2
    record["flags"][2] = nlohmann::json::array();
    useRecord(record);
    page->init();
    eng->step(0);
    // Five types keep all four levels (20 items), type 1 keeps two and type 2 adds none: 22.
    EXPECT_EQ(page->cityFlagInventoryParent->gameObject().childCount(), 5 * 4 + 2);
    EXPECT_TRUE(item(1, 1));
    EXPECT_FALSE(item(1, 2));
    EXPECT_FALSE(item(2, 0));
}

TEST_F(PremiumMenuFlagPageTest, CraftingTakesThreeFlagsOfTheLevelBelow) {
    setFree(0, 1, 2);
    select(0, 2);
    ASSERT_TRUE(page->cityFlagCraftButton->gameObject().activeSelf());
    EXPECT_TRUE(page->cityFlagUnselectButton->gameObject().activeSelf());
    EXPECT_EQ(text(page->cityFlagCraftNeededAmount), "2 / 3");
    EXPECT_EQ(page->cityFlagCraftNeededAmount->label()->color, g->uiStorage->cannotAffordCostColor);
    EXPECT_FALSE(page->cityFlagCraftButton->button()->interactable);
    // The direct call goes past the greyed button, so the method itself has to refuse when only 2
    // of the 3 flags are there.
    page->btn_craftFlag();
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(sent("craftFlag"), 0u);

    setFree(0, 1, 3);
    page->onFlagSelectChange();
    EXPECT_EQ(text(page->cityFlagCraftNeededAmount), "3 / 3");
    EXPECT_EQ(page->cityFlagCraftNeededAmount->label()->color, g->uiStorage->canAffordCostColor);
    EXPECT_TRUE(page->cityFlagCraftButton->button()->interactable);
    page->btn_craftFlag();
    ASSERT_TRUE(waitForAnswers("craftFlag", 1));
    // The body names the flag to be made, type 0 at level 2, and not the level 1 flags that are
    // used up.
    EXPECT_EQ(bodies("craftFlag").at(0), (nlohmann::json{{"Item1", 0}, {"Item2", 2}}));

    // Level 0 cannot be crafted: no panel. Unselected: no panel, no highlights.
    select(3, 0);
    EXPECT_FALSE(page->cityFlagCraftButton->gameObject().activeSelf());
    EXPECT_TRUE(row(TOWN).highlightIndicator->activeSelf());
    page->cityFlagInventoryParent->unselectAll();
    EXPECT_FALSE(page->cityFlagUnselectButton->gameObject().activeSelf());
    EXPECT_FALSE(row(TOWN).highlightIndicator->activeSelf());
}

TEST_F(PremiumMenuFlagPageTest, PressesOnRowsPutUpAndTakeDownFlags) {
    // The capital already carries exactly this flag: nothing.
    select(0, 1);
    row(CAPITAL).btn_onClick();
    EXPECT_FALSE(popUp->isOpen());

    // The town: a confirm with its name as typed and the cooldown, then "setFlag".
    useEquipText();
    select(4, 0);
    row(TOWN).btn_onClick();
    ASSERT_TRUE(popUp->isOpen());
    EXPECT_EQ(text(popUp->descriptionText.get()), "Over " + RichTextEscape::escape("<b>Town") + " for 1d?");
    popUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers("setFlag", 1));
    // City, flag type and level, in that order: the type 4 flag of level 0 selected above.
    EXPECT_EQ(bodies("setFlag").at(0), (nlohmann::json{{"Item1", TOWN_HEX}, {"Item2", 4}, {"Item3", 0}}));
    ASSERT_TRUE(me().realtimeCities.tryGet(TOWN)->flag);
    EXPECT_TRUE(row(TOWN).isOnCooldown());

    // Now on cooldown, another flag does nothing; without a selection neither does a removal.
    select(5, 0);
    row(TOWN).btn_onClick();
    EXPECT_FALSE(popUp->isOpen());
    page->cityFlagInventoryParent->unselectAll();
    row(TOWN).btn_onClick();
    EXPECT_FALSE(popUp->isOpen());

    // The capital's flag, off cooldown, comes down after the question.
    row(CAPITAL).btn_onClick();
    ASSERT_TRUE(popUp->isOpen());
    // The installed language holds the equip text only, so this question is recognised by its key.
    EXPECT_EQ(popUp->titleText->taggedText, "§remove-flag-confirmation§");
    popUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers("removeFlag", 1));
    EXPECT_EQ(bodies("removeFlag").at(0), (nlohmann::json{{"Item1", CAPITAL_HEX}}));
    EXPECT_FALSE(me().realtimeCities.tryGet(CAPITAL)->flag);
    EXPECT_TRUE(row(CAPITAL).noFlagEquippedParent->activeSelf());
}

TEST_F(PremiumMenuFlagPageTest, TheCooldownTextGoesWhenTheCooldownEnds) {
    // The end of the cooldown is written straight into the client's city, with no new record, so
    // the row must be told to redisplay.
    me().realtimeCities.tryGet(TOWN)->flag = std::tuple{PlayerFlagType::GOLDFLAG, 0, eng->nowMs() + 5'000};
    row(TOWN).redisplay();
    engine::GameObject* cooldown = row(TOWN).cooldownText->gameObject().parent();
    ASSERT_TRUE(cooldown->activeSelf());
    // 5,000 ms are left here, 2,000 ms after the first step and 0 after the second, when the
    // text's parent object is hidden.
    EXPECT_EQ(text(row(TOWN).cooldownText), "5s");
    stepMs(3'000);
    EXPECT_EQ(text(row(TOWN).cooldownText), "2s");
    stepMs(2'000);
    EXPECT_FALSE(cooldown->activeSelf());
}

TEST_F(PremiumMenuFlagPageTest, ARowWhoseCityIsGoneHidesAndIgnoresPresses) {
    me().realtimeCities.remove(TOWN);
    // Pressed before any redisplay: the row is still visible, so the press handler has to find out
    // for itself that the city is gone.
    row(TOWN).btn_onClick();
    EXPECT_FALSE(popUp->isOpen());
    row(TOWN).redisplay();
    EXPECT_FALSE(row(TOWN).gameObject().activeSelf());
    // Sorting decides again which rows are visible, and must not bring this one back.
    page->resort();
    EXPECT_FALSE(row(TOWN).gameObject().activeSelf());
}

}  // namespace
