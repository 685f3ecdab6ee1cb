/*
 * Drives the forge menu through its own methods and tiles against a scripted test server. A menu
 * test calls openWith first, so that client and server start from one changed record, then clicks
 * tiles, calls the menu's button methods and compares shown texts, request bodies and the player
 * model. The menu's animations are moved on with eng->step and given seconds. Two tests leave the
 * menu closed: one fills single tiles by hand, the other sends openChests requests straight to the
 * server route.
 */
#include "menus/city/CraftingMenu.h"

#include "ShopFixture.h"

#include <gtest/gtest.h>

#include "core/geometry/Utils.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/TabSelector.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "menus/city/InvChest.h"
#include "menus/city/InvItem.h"
#include "menus/city/InvNeededItem.h"
#include "menus/city/InvNeededResource.h"
#include "menus/city/InvPreviewItem.h"
#include "menus/city/InvResource.h"
#include "menus/city/InventoryFlagItem.h"
#include "menus/city/InventoryTile.h"
#include "world/actions/ApiAnswerChestOpen.h"
#include "world/model/ResourceManager.h"

namespace {

using nlohmann::json;
using Effect = ConfigManager::ItemSeries::Item::Effect;

// The forge over the action fixture's record: item series 0 and 1 are helmets, 6 a ring.
class CraftingMenuTest : public ShopFixture {
protected:
    void SetUp() override {
        // The base fixture creates ig and eng, so it has to run before the menu is built on them.
        ShopFixture::SetUp();
        ig->craftingMenu = menu = CraftingMenu::build(*eng->createObject("ForgeCanvas"));
    }
    // My record with these changes, on the client and the server; then the forge opens.
    void openWith(const json& patch) {
        // merge_patch merges objects key by key but replaces arrays whole, so a test that changes
        // one stack must hand over the complete items table. An empty {} arrives here as null, and
        // merging a null would replace the entire record, hence the is_object check.
        json record = myRecord(eng->nowMs());
        if (patch.is_object()) record.merge_patch(patch);
        useRecord(record);
        menu->open(false);
        eng->step(0);
    }
    // Finds tiles on inactive objects too, so a list behind another tab can be read without
    // switching to it. A tile whose parent is already marked destroyed is left out, because it
    // would otherwise be counted next to the tiles that replaced it.
    template <class T>
    std::vector<T*> tiles(engine::GameObject* parent) const {
        std::vector<T*> out;
        for (T* t : parent->getComponentsInChildren<T>(true))
            if (!t->gameObject().parent()->isDestroyed()) out.push_back(t);
        return out;
    }
    static std::string text(SmartText* t) { return t->label()->text; }
    static std::string text(engine::GameObject* o) { return o->getComponent<engine::RichText>()->text; }
    // Returns null when the list has no tile for this series and level. Tests use that null as
    // proof that a piece is not listed, while those that click the result need the piece to be
    // there.
    InvItem* listTile(int32_t series, int32_t level) const {
        for (InvItem* t : tiles<InvItem>(menu->inventoryItemListParent))
            if (t->itemID == series && t->itemLvl == level) return t;
        return nullptr;
    }
    InvResource* resourceTile(int32_t resource) const {
        for (InvResource* t : tiles<InvResource>(menu->inventoryResourceListParent))
            if (t->resource == resource) return t;
        return nullptr;
    }
    void selectItemTab() { menu->tabSelectFrame->selectThis(menu->inventoryItemTabSelector); }
    void selectResourceTab() { menu->tabSelectFrame->selectThis(menu->inventoryResourceTabSelector); }
    static bool interactable(SmartButton* b) { return b->button()->interactable; }
    // Reads the sprite names of the loot tiles in list order. The icon is reached by position, as
    // child 5 of the tile's first child, so a change in the order in which the tile's children are
    // built breaks this helper.
    std::vector<std::string> lootIcons() const {
        std::vector<std::string> out;
        for (engine::GameObject* tile : menu->chestOpeningLootListParent->children())
            if (!tile->isDestroyed())
                out.push_back(tile->child(0)->child(5)->getComponent<engine::Image>()->spriteName);
        return out;
    }

    CraftingMenu* menu = nullptr;
};

// An item tile shows the owned count minus the worn piece, and there is no tile when nothing is
// left. Worn pieces appear in their slots whatever the stock says.
TEST_F(CraftingMenuTest, InventoryShowsStacksWithoutTheWornPieces) {
    // Rows are item series and columns are levels, so items[2][1] is series 2 at level 1.
    json items = json::array();
    for (int s = 0; s < 8; ++s) items.push_back({0, 0, 0, 0});
    items[0][0] = 3;  // one worn: a tile of 2
    items[6][0] = 1;  // worn: only in its slot
    items[2][1] = 1;  // a stack of 1: no count
    // Sixteen crafting resources at 5 each, except one that is missing and one with a single unit,
    // the two amounts where the tile might look different.
    std::vector<int64_t> crafting(16, 5);
    crafting[3] = 0;
    crafting[4] = 1;
    openWith(
        {{"items", items},
         {"equippedItems", json::array({json{{"Item1", 0}, {"Item2", 0}}, json{{"Item1", 6}, {"Item2", 0}},
                                        json{{"Item1", 5}, {"Item2", 0}}})},  // a chestplate worn, not owned
         {"playerResources", {{"crafting_resource_storage", crafting}}},
         {"chestmatrix", {{{0, 2, 1}}}}});

    ASSERT_TRUE(listTile(0, 0));
    EXPECT_EQ(text(listTile(0, 0)->amount), "2");
    // A single item shows an empty amount, unlike a single crafting resource, whose amount stays
    // visible further down.
    EXPECT_EQ(text(listTile(2, 1)->amount), "");
    EXPECT_EQ(listTile(6, 0), nullptr);
    EXPECT_EQ(listTile(5, 0), nullptr);  // no tile of -1
    // Series 0 leaves 3 - 1 = 2 and series 2 leaves 1, so both have a tile. Series 6 leaves 1 - 1
    // = 0 and series 5 leaves 0 - 1 = -1, so neither has one.
    EXPECT_EQ(tiles<InvItem>(menu->inventoryItemListParent).size(), 2u);
    EXPECT_EQ(tiles<InvItem>(menu->equippedItemParents[6]).size(), 1u);
    EXPECT_EQ(tiles<InvItem>(menu->equippedItemParents[0]).size(), 1u);
    EXPECT_EQ(tiles<InvItem>(menu->equippedItemParents[5]).size(), 1u);
    EXPECT_FALSE(menu->inventoryNoItemsHint->activeSelf());

    // Resources keep their tile at a stock of 0. It is greyed and its amount hidden, but it can
    // still be found and clicked.
    EXPECT_EQ(tiles<InvResource>(menu->inventoryResourceListParent).size(), 16u);
    EXPECT_FALSE(resourceTile(3)->amount->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(resourceTile(3)->icon->color.a, InventoryTile::GREYED_ALPHA);
    EXPECT_TRUE(resourceTile(4)->amount->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(resourceTile(4)->icon->color.a, 1.f);

    const auto chests = tiles<InvChest>(menu->inventoryChestListParent);
    ASSERT_EQ(chests.size(), 2u);  // tier 0 holds none
    // The pair is tier and count. From the row 0, 2, 1 come tier 1 with two chests and tier 2 with
    // one, and the single chest shows no number.
    EXPECT_EQ(chests[0]->getInfo(), std::make_pair(1, 2));
    EXPECT_EQ(text(chests[0]->amount), "2");
    EXPECT_EQ(text(chests[1]->amount), "");
}

TEST_F(CraftingMenuTest, DetailsShowStarsBadgesAndEffectLines) {
    openWith({});
    menu->showItemDetails(0, 0);
    // Counts the stars that carry the filled sprite, since the others stay in the list with a
    // different one.
    const auto stars = [&] {
        int filled = 0;
        for (auto* s : menu->itemRarityStars) filled += s->spriteName == g->uiStorage->filledStar ? 1 : 0;
        return filled;
    };
    EXPECT_EQ(stars(), 1);
    EXPECT_EQ(menu->itemRarityImg->spriteName, g->uiStorage->itemTierBadges[0]);
    // Level 0 fills one star and level 3 fills four, but level 3 uses badge 2. The badge index
    // therefore can't be taken from the level directly.
    menu->showItemDetails(0, 3);
    EXPECT_EQ(stars(), 4);
    EXPECT_EQ(menu->itemRarityImg->spriteName, g->uiStorage->itemTierBadges[2]);

    // A multiplier of 1 gives no effect line, so a case that starts from this effect shows only
    // what it changes itself.
    auto effect = [] {
        Effect e = Effect::getDefault();
        e.healing = e.meleedmg = e.rangeddmg = 1.f;
        return e;
    };
    struct Case {
        const char* name;
        Effect effect;
        std::vector<std::string> lines;
    };
    // Multipliers become the percentage away from 1: 0.9 gives -10% and 1.25 gives +25%. 1.125 is
    // 12.5%, which a float holds exactly, and the tie rounds to the even 12 rather than 13.
    Effect heal = effect(), boost = effect(), melee = effect(), half = effect(), forTwo = effect();
    heal.healing = 0.9f;
    boost.healing = 1.25f;
    melee.meleedmg = 1.125f;
    half.bonus_multiplier = {{"FLANK", 0.5f}};
    forTwo.armor = 3;
    forTwo.restr_for = {{MilitaryClass::MELEEUNIT, MilitaryClass::RANGEDUNIT}};
    const Case cases[] = {
        {"reduction", heal, {"<color=#7CFF53>-10% healing</color>"}},
        {"increase", boost, {"<color=#7CFF53>+25% healing</color>"}},
        {"half to even", melee, {"<color=#7CFF53>+12% basedamage</color>"}},
        {"no line", half, {}},
        {"two classes",
         forTwo,
         {"<color=#7CFF53>+3 armor</color> for <color=#FFBC47>MELEEUNIT</color>, and "
          "<color=#FFBC47>RANGEDUNIT</color>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const auto& line : CraftingMenu::effectLines(c.effect)) got.push_back(line.text);
        EXPECT_EQ(got, c.lines);
    }
    // The case with a bonus_multiplier of 0.5 gives no line but leaves a report with that value.
    // The reports are searched once the loop is done, so it doesn't matter which case came first.
    bool logged = false;
    for (const auto& r : reports())
        logged = logged || r.message.find("MIST HIER ITEM 0.5") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The slider counts the units to receive, and the price is that count divided by the factor, cut
// to a whole number. The menu has to show the same price that is taken from the storage.
TEST_F(CraftingMenuTest, ExchangeShowsThePriceTheControllerDebits) {
    std::vector<int64_t> crafting(16, 0);
    crafting[0] = 3;
    crafting[4] = 100;
    crafting[8] = 100;
    json doc = config;
    // The exchange list has no entry for a highest tier, so its index falls behind the resource
    // number: resource 4 sits at index 3 and resource 8 at index 6.
    doc["resourceexchangeCrafting"][3]["factor"] = 0.5;  // 4 -> 5
    doc["resourceexchangeCrafting"][6]["factor"] = 0.3;  // 8 -> 9
    std::string error;
    ASSERT_TRUE(ConfigManager::initWorldConfig(doc, 1, &error)) << error;
    openWith({{"playerResources", {{"crafting_resource_storage", crafting}}}});
    selectResourceTab();

    resourceTile(0)->onClick();  // 3 at 0.25: a unit costs 4
    // 3 * 0.25 = 0.75 doesn't pay for one unit, yet the slider stays at 1 so that the panel can
    // show a price. The disabled button is what prevents the exchange.
    EXPECT_FLOAT_EQ(menu->amountSlider->maxValue(), 1.f);
    EXPECT_FLOAT_EQ(menu->amountSlider->value(), 1.f);
    EXPECT_EQ(text(menu->fromResourceAmount), "<color=red>3</color> / 4");
    EXPECT_FALSE(interactable(menu->upgradeResourceButton));

    resourceTile(4)->onClick();
    // 100 * 0.5 = 50 units at most, and the slider starts in the middle at 25. Those 25 cost 25 /
    // 0.5 = 50.
    EXPECT_FLOAT_EQ(menu->amountSlider->maxValue(), 50.f);
    EXPECT_FLOAT_EQ(menu->amountSlider->value(), 25.f);
    EXPECT_EQ(text(menu->fromResourceAmount), "100 / 50");
    EXPECT_TRUE(interactable(menu->upgradeResourceButton));
    menu->resourceUpgradeButton();
    ASSERT_TRUE(waitForAnswers("v1/exchangeCraftingresource", 1));
    // Item1 is the index in the exchange list, not the resource number 4, and Item2 is the number
    // of units to receive.
    EXPECT_EQ(bodies("v1/exchangeCraftingresource")[0], (json{{"Item1", 3}, {"Item2", 25}}));

    resourceTile(8)->onClick();
    menu->amountSlider->setValue(2.f);
    EXPECT_EQ(text(menu->fromResourceAmount), "100 / 6");  // 2 / 0.3 truncated
    menu->resourceUpgradeButton();
    // 2 / 0.3 is about 6.67 and costs 6, so 94 remain. The storage is read without waiting for an
    // answer, so the client must take the price at the moment of the tap.
    EXPECT_EQ(ResourceManager::getCraftingResStorage(8), 94);
    // A factor of 0 gives a price of 0 instead of a division by zero.
    EXPECT_EQ(CraftingMenu::exchangePrice(2.f, 0.f), 0);

    resourceTile(3)->onClick();  // the highest tier has no exchange
    EXPECT_TRUE(menu->highestResourceWindow->activeSelf());
    EXPECT_FALSE(menu->resourceUpgradePanel->activeSelf());
}

// Walks one open menu through a disassembly and three upgrade attempts. The steps build on each
// other: the equipped pieces and the number of upgradeItem requests carry over from one to the
// next.
TEST_F(CraftingMenuTest, DisassemblyAndUpgrades) {
    json items = json::array();
    for (int s = 0; s < 8; ++s) items.push_back({0, 0, 0, 0});
    // Series 0 has three spare pieces and none worn. Series 6 has its only piece worn, and series
    // 1 has one worn and one spare.
    items[0][0] = 3;
    items[6][0] = 1;
    items[1][0] = 2;
    openWith({{"items", items},
              {"equippedItems",
               json::array({json{{"Item1", 6}, {"Item2", 0}}, json{{"Item1", 1}, {"Item2", 0}}})}});
    selectItemTab();

    listTile(0, 0)->onClick();
    menu->showDestroyDetails();
    const auto refunds = ConfigManager::getItemSeries(0).calcRefunds(0);
    const auto gained = tiles<InvNeededResource>(menu->destroyCraftMaterialListParent);
    // The details start with the whole stack selected, so each material shows its refund for one
    // piece times 3, in the order calcRefunds returns them.
    ASSERT_EQ(gained.size(), refunds.size());
    for (size_t k = 0; k < refunds.size(); ++k)
        EXPECT_EQ(text(gained[k]->amount), std::to_string(3 * refunds[k].amount));
    menu->onConfirmDestoryButtonClicked();
    ASSERT_TRUE(waitForAnswers("v1/disassembleItem", 1));
    // Item1 is the series, Item2 the level and Item3 the number of pieces.
    EXPECT_EQ(bodies("v1/disassembleItem")[0], (json{{"Item1", 0}, {"Item2", 0}, {"Item3", 3}}));
    eng->step(0);

    // From the list a spare piece is upgraded and the worn one stays on.
    listTile(1, 0)->onClick();
    // The piece is at level 0, so the preview at index 1 is the level it would be upgraded to.
    menu->previewItems[1]->onClick();
    ASSERT_TRUE(interactable(menu->confirmCraftButton));
    menu->onConfirmCraftButtonClicked();
    ASSERT_TRUE(waitForAnswers("v1/upgradeItem", 1));
    // Item2 is the level the piece has before the upgrade, not the one it gets. Item3 says whether
    // the worn piece is the one used up; here it is false, so the worn pair below stays as it was.
    EXPECT_EQ(bodies("v1/upgradeItem")[0], (json{{"Item1", 1}, {"Item2", 0}, {"Item3", false}}));
    EXPECT_EQ(me().equippedItems, (Player::EquippedItems{{6, 0}, {1, 0}}));
    eng->step(0);

    // The worn ring from the list: its only piece is worn, so nothing to upgrade.
    menu->inventoryItem->unselectAll();
    // The worn ring has no tile in the list to click, so the state that a selection from the list
    // would leave is set by hand.
    menu->updateItemSeries(6, 0);
    menu->lastSelectedItemIsEquippedOne = false;
    menu->previewItems[1]->onClick();
    // The parent that held the refunds of the disassembly now holds the pieces an upgrade needs.
    // The ring counts as 1 owned - 1 worn = 0 of the 1 needed, which disables the button.
    const auto needed = tiles<InvNeededItem>(menu->destroyCraftMaterialListParent);
    ASSERT_EQ(needed.size(), 1u);
    EXPECT_EQ(text(needed[0]->amount), "<color=red>0</color>/1");
    EXPECT_FALSE(interactable(menu->confirmCraftButton));

    // From the worn slot the worn one is upgraded and worn at the new level.
    tiles<InvItem>(menu->equippedItemParents[6])[0]->onClick();
    // This flag is what separates the two ring cases. With it set, the worn piece itself counts as
    // available and the same upgrade becomes possible.
    ASSERT_TRUE(menu->lastSelectedItemIsEquippedOne);
    menu->previewItems[1]->onClick();
    EXPECT_TRUE(interactable(menu->confirmCraftButton));
    menu->onConfirmCraftButtonClicked();
    // The ring moves to the end of the list because its old entry is removed and the new level
    // added. This is checked before the answer is awaited, so the client changes its equipment at
    // once.
    EXPECT_EQ(me().equippedItems, (Player::EquippedItems{{1, 0}, {6, 1}}));
    // The number is the total of answers since the test began, so the second upgrade waits for 2.
    ASSERT_TRUE(waitForAnswers("v1/upgradeItem", 2));
    EXPECT_EQ(bodies("v1/upgradeItem")[1], (json{{"Item1", 6}, {"Item2", 0}, {"Item3", true}}));
}

// skipChestLootAnimation does something different at each stage: before the answer it only makes
// the loot list catch taps, once the loot is there it starts the shaking, and while loot is flying
// it closes the view. The test calls it once in each stage, so the order of the steps matters.
TEST_F(CraftingMenuTest, ChestsOpenOnTheManualClock) {
    openWith({{"chestmatrix", {{{0, 2, 0}}}}});
    auto chest = tiles<InvChest>(menu->inventoryChestListParent).at(0);
    chest->onClick();
    EXPECT_TRUE(menu->openAllChestsButton->gameObject().activeSelf());
    // True opens all chests of the selected tier, here both, as the request's count of 2 shows
    // further down.
    menu->onOpenChestClicked(true);
    EXPECT_FALSE(menu->closeButton->gameObject().activeSelf());
    EXPECT_FALSE(menu->inventoryPanel->activeSelf());
    EXPECT_EQ(text(menu->chestOpeningChestCount), "x2 chest1");
    EXPECT_EQ(analytics().back().name, "openChest");
    auto* list = menu->chestOpeningLootListParent->getComponent<engine::Image>();
    EXPECT_FALSE(list->raycastTarget);

    menu->skipChestLootAnimation();  // before the answer: the list catches taps, nothing else
    EXPECT_TRUE(list->raycastTarget);
    EXPECT_FALSE(menu->chestShaking);
    // The skip button appears after half a second: it is still hidden at 0.4 and visible at 0.4 +
    // 0.1.
    eng->step(0.4f);
    EXPECT_FALSE(menu->skipChestLootAnimationButton->gameObject().activeSelf());
    eng->step(0.1f);
    EXPECT_TRUE(menu->skipChestLootAnimationButton->gameObject().activeSelf());

    ASSERT_TRUE(waitForAnswers("openChests", 1));
    EXPECT_EQ(bodies("openChests")[0], (json{{"Item1", 1}, {"Item2", 2}}));
    ASSERT_TRUE(menu->chestLootDownloaded);
    // The chests leave the player's stock when the answer is applied, before any loot has been
    // shown.
    EXPECT_EQ((*me().chests)[1], 0);
    // Local, global, crafting resources, then items: each kind drawn per chest.
    const auto icons = lootIcons();
    ASSERT_GE(icons.size(), 4u);
    // An icon with an unknown prefix becomes -1. At the front it fails the check for kind 0 and
    // anywhere later it breaks the sort order, so it can't slip through.
    auto kind = [](const std::string& icon) {
        for (const auto& [prefix, k] : {std::pair{"resources/local", 0},
                                        {"resources/global", 1},
                                        {"resources/crafting", 2},
                                        {"items/", 3}})
            if (icon.rfind(prefix, 0) == 0) return k;
        return -1;
    };
    std::vector<int> kinds;
    for (const auto& icon : icons) kinds.push_back(kind(icon));
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    EXPECT_EQ(kinds.front(), 0);
    EXPECT_EQ(kinds.back(), 3);

    menu->skipChestLootAnimation();
    EXPECT_TRUE(menu->chestShaking);
    // The shaking lasts half a second, and its end sends off the first loot tile. Another one
    // follows 0.1 seconds later.
    eng->step(0.5f);
    EXPECT_FALSE(menu->chestShaking);
    EXPECT_TRUE(menu->chestOpeningReadyToSkip);
    EXPECT_EQ(menu->lootFlyingOutIndex, 1);
    eng->step(0.1f);
    EXPECT_EQ(menu->lootFlyingOutIndex, 2);
    menu->skipChestLootAnimation();  // mid-flight: closes
    EXPECT_FALSE(menu->chestOpeningPanel->activeSelf());
    EXPECT_TRUE(menu->closeButton->gameObject().activeSelf());
    EXPECT_TRUE(menu->inventoryPanel->activeSelf());
    // Time goes on after the view was closed in mid-flight. The index must be back at 0, which
    // shows that the remaining flights don't continue behind the closed panel.
    eng->step(0.5f);
    EXPECT_EQ(menu->lootFlyingOutIndex, 0);
}

// Whatever is wrong with the answer, the player gets the same result: the view closes, a warning
// appears and the three chests remain. The cases share one open menu, so a failure must also leave
// it ready for the next try.
TEST_F(CraftingMenuTest, AnUnexpectedChestAnswerClosesTheViewAndKeepsTheChests) {
    openWith({{"chestmatrix", {{{3, 0, 0}}}}});
    // Builds a complete, valid answer and lays the patch over it. Arrays are replaced whole, so a
    // case is wrong only in the field it names.
    auto answer = [](const json& patch) {
        json a = {{"updateTimestamp", 1},
                  {"newGlobalResourceStorages", std::vector<float>(6, 9)},
                  {"cityId", CAPITAL},
                  {"newLocalResourceStorages", std::vector<float>(3, 9)},
                  {"globalResourceLoot", std::vector<int64_t>(6, 1)},
                  {"localResourceLoot", std::vector<int64_t>(3, 1)},
                  {"craftingResourceLoot", std::vector<int64_t>(16, 1)},
                  {"itemLoot", {{1, 0, 0, 0}}}};
        a.merge_patch(patch);
        return testserver::RouteScript::answer(200, a.dump());
    };
    struct Case {
        const char* name;
        testserver::RouteScript script;
    };
    const Case cases[] = {
        {"server error", testserver::RouteScript::answer(500, "down")},
        {"not my city", answer({{"cityId", 999}})},
        {"short loot list", answer({{"craftingResourceLoot", {1, 2, 3}}})},
        {"item outside my grid", answer({{"itemLoot", {{0, 0, 0, 0, 0, 0, 1}}}})},
    };
    // Requests add up over the cases, so the expected number rises with each one instead of
    // starting again.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script of the previous case is removed first, so that this case gets its own answer.
        servers->worldServer().clearScripts();
        servers->worldServer().script("openChests", c.script);
        // The tile is looked up anew for each case rather than kept from the last one. at(0)
        // throws if a failed opening lost the chest tile.
        tiles<InvChest>(menu->inventoryChestListParent).at(0)->onClick();
        menu->onOpenChestClicked(false);
        ASSERT_TRUE(waitForAnswers("openChests", ++sent));
        eng->step(0);
        EXPECT_FALSE(menu->chestOpeningPanel->activeSelf());
        EXPECT_TRUE(menu->closeButton->gameObject().activeSelf());
        EXPECT_TRUE(menu->inventoryPanel->activeSelf());
        EXPECT_EQ(warningText(), CraftingMenu::CHEST_FAILED_KEY);
        EXPECT_EQ((*me().chests)[0], 3);
        EXPECT_EQ(tiles<InvChest>(menu->inventoryChestListParent).size(), 1u);
        EXPECT_FALSE(menu->chestLootDownloaded);
    }
}

// Checks two kinds of tiles on bare objects, without opening the forge.
TEST_F(CraftingMenuTest, NeededResourcesAndFlags) {
    std::vector<int64_t> crafting(16, 0);
    crafting[2] = 12500;
    openWith({{"playerResources", {{"crafting_resource_storage", crafting}}}});
    auto* holder = eng->createObject("Holder");
    InvNeededResource::buildTile(*holder);
    auto* needed = holder->getComponent<InvNeededResource>();
    needed->setInfosUpgrade(2, 300);
    // The owned amount is shortened, 12500 to 12.5k, while the needed 300 is written out.
    EXPECT_EQ(text(needed->amount), "12.5k/300");

    auto record = myRecord(eng->nowMs());
    // Item1 counts the flags in use and Item2 those owned, which leaves 1 - 1 = 0 free.
    record["flags"][4][1] = {{"Item1", 1}, {"Item2", 1}};  // the only gold flag of level 1 is in use
    useRecord(record);
    auto* frame = eng->createObject("Frame");
    SelectableElementFrame::build(*frame);
    InventoryFlagItem::buildTile(*eng->createObject("Flag", frame));
    auto* flag = frame->getComponentInChildren<InventoryFlagItem>(true);
    flag->setInfo(PlayerFlagType::GOLDFLAG, 1);
    EXPECT_FALSE(flag->flagsLeft());
    EXPECT_FLOAT_EQ(flag->typeSprite->color.a, InventoryTile::GREYED_ALPHA);
    EXPECT_FALSE(flag->amountText->gameObject().activeSelf());
    // The same tile is filled a second time, so setInfo must also bring back the amount that the
    // empty stock had hidden.
    flag->setInfo(PlayerFlagType::GOLDFLAG, 0);
    EXPECT_TRUE(flag->flagsLeft());
    EXPECT_EQ(text(flag->amountText), "4");
}

TEST_F(CraftingMenuTest, OpenChestsRouteChecksTheStockAndDrawsSeededLoot) {
    // Kept const because both draws must start from exactly the same record to be comparable.
    const json record = [&] {
        json r = myRecord(eng->nowMs());
        r["chestmatrix"] = {{{2, 0, 0}}};
        return r;
    }();
    Asker* asker = newAsker();
    auto ask = [&](int32_t tier, int32_t count) {
        // The code starts at 0, so if no answer comes, the result can't be mistaken for a 429.
        WebanswerSmall got("", std::nullopt, 0);
        bool done = false;
        asker->requestWithCallbackOnMe(
            false, "openChests",
            [&](const WebanswerSmall& a) {
                got = a;
                done = true;
            },
            Utils::encodeTuple(tier, count), false, std::vector<int32_t>{429});
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return got;
    };
    struct Refused {
        int32_t tier, count;
    };
    routes->setRecord(record);
    // Tier 0 holds two chests. Refused are a count of 0, one chest more than there are, a tier
    // without chests and a negative tier.
    for (const Refused& r : {Refused{0, 0}, Refused{0, 3}, Refused{1, 1}, Refused{-1, 1}}) {
        SCOPED_TRACE(std::to_string(r.tier) + " x" + std::to_string(r.count));
        EXPECT_EQ(ask(r.tier, r.count).responseCode, 429);
    }

    // Opening both chests still works after the refusals, so those took nothing from the stock.
    const json first = ask(0, 2).parse();
    // The record is saved before setRecord puts the old one back, since the checks below need the
    // state after the first opening.
    const json after = routes->record();
    routes->setRecord(record);
    EXPECT_EQ(ask(0, 2).parse().dump(), first.dump());  // same record and request, same loot
    std::string error;
    const auto opened = ApiAnswerChestOpen::fromJson(first, &error);
    ASSERT_TRUE(opened) << error;
    auto any = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](auto v) { return v != 0; });
    };
    EXPECT_TRUE(any(opened->localResourceLoot));
    EXPECT_TRUE(any(opened->globalResourceLoot));
    EXPECT_TRUE(any(opened->craftingResourceLoot));
    // Two chests give two items, one each. Only the first level of each series is added up, so an
    // item drawn at a higher level would make the sum fall short.
    int32_t items = 0;
    for (const auto& levels : opened->itemLoot) items += levels[0];
    EXPECT_EQ(items, 2);
    EXPECT_EQ(opened->cityId, CAPITAL);
    EXPECT_EQ(after["chestmatrix"][0][0][0], 0);
    // The record starts with 100 of each crafting resource, so the server must have added exactly
    // the loot it reported.
    for (size_t c = 0; c < 16; ++c)
        EXPECT_EQ(after["playerResources"]["crafting_resource_storage"][c].get<int64_t>(),
                  100 + opened->craftingResourceLoot[c]);
    EXPECT_EQ(after["cities"][0]["cityResources"]["local_resource_storages"],
              json(opened->newLocalResourceStorages));
}

}  // namespace
