/*
 * Builds the premium menu's object tree and keeps the sort order that its three row pages share.
 * build creates the widgets, wires the listeners and hands the pages pointers to the menu's
 * comparer and paywall; init then resets the order and has the pages make their rows. A click on a
 * sort button changes the comparer in place, and afterSortChange updates the label and icons and
 * has the pages sort again. The crown page has no rows and takes no part in sorting.
 */
#include "menus/city/PremiumMenu.h"

#include <string>
#include <tuple>
#include <utility>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/TabSelector.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "menus/city/CityBuildingManagementRow.h"
#include "menus/city/CityFlagManagementRow.h"
#include "menus/city/CityManagementRow.h"
#include "menus/city/CityUnitManagementRow.h"
#include "menus/city/InventoryFlagItem.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "menus/city/PremiumMenuBuildingPage.h"
#include "menus/city/PremiumMenuCrownPage.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "menus/city/PremiumMenuUnitPage.h"
#include "world/model/RealtimeCity.h"

namespace {

// Each name is used twice in build, to register a template and to tell a page what to instantiate,
// so both uses must share the constant.
constexpr const char* BUILDING_ROW_TEMPLATE = "PremiumCityBuildingRow";
constexpr const char* UNIT_ROW_TEMPLATE = "PremiumCityUnitRow";
constexpr const char* FLAG_ROW_TEMPLATE = "PremiumCityFlagRow";
constexpr const char* FLAG_ITEM_TEMPLATE = "PremiumFlagInventoryItem";

// The queue's last entry stands for the whole queue. A missing city or an empty queue gives 0,
// which puts idle cities ahead of those with a later finish time when ascending.
int64_t queueEnd(const RealtimeCity* city) {
    return city && !city->buildingInUpgrade.empty() ? std::get<2>(city->buildingInUpgrade.back()) : 0;
}

template <class T>
int32_t order(T a, T b) {
    // Compares instead of subtracting, since the difference of two 64-bit keys can overflow or
    // lose its sign when narrowed to 32 bits.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The paging row of a page: each button on a parent of its own, which the paging shows and hides.
void buildPaging(engine::GameObject& page, PremiumMenuCityRowPage& p) {
    engine::GameObject* paging = UiBuild::object(page, "Paging");
    p.prevPageButton = SmartButton::build(*UiBuild::object(*paging, "Prev"), "Button");
    // The listener holds a reference to the page, so the page component has to live as long as its
    // buttons can be clicked.
    p.prevPageButton->bindEditorListener([&p] { p.changePage(false); });
    p.currentPageText = SmartText::build(*paging, "Page", "1");
    p.nextPageButton = SmartButton::build(*UiBuild::object(*paging, "Next"), "Button");
    p.nextPageButton->bindEditorListener([&p] { p.changePage(true); });
    // As the paging leaves a page without rows, until init made them.
    p.prevPageButton->gameObject().parent()->setActive(false);
    p.nextPageButton->gameObject().parent()->setActive(false);
}

// Fills what the row pages have in common. The menu's paywall must exist before this is called,
// because its pointer is copied here and a null would stay null.
template <class Page>
Page* rowPage(engine::GameObject& content, PremiumMenu& m, const char* rowTemplate, bool requiresPremium) {
    auto* page = content.addComponent<Page>();
    page->requiresPremium = requiresPremium;
    page->cityRowListParent = UiBuild::object(content, "Rows");
    page->cityRowPrefab = rowTemplate;
    // Points at the menu's own comparer, not a copy, so one change of mode or direction reaches
    // the pages at their next resort. init assigns to that same object, which keeps the address
    // valid.
    page->sortingRowComparer = &m.sortingRowComparer;
    page->purchasePremiumPaywall = m.purchasePremiumPaywall;
    buildPaging(content, *page);
    return page;
}

}  // namespace

int64_t PremiumMenu::CityRowComparer::sortKey(const CityManagementRow& row) const {
    const RealtimeCity* city = row.getRc();
    if (!city) return 0;
    switch (sortMode) {
        case SortMode::POPULATION:
            return city->pp;
        case SortMode::QUEUETIME:
            return queueEnd(city);
    }
    return 0;
}

int32_t PremiumMenu::CityRowComparer::compareKeys(int64_t x, int64_t y) const {
    // Swapping the operands turns the order round and leaves equal keys at 0. Keys 5 and 9 give -1
    // ascending, so 5 goes first, and 1 descending, so 9 does.
    return descending ? order(y, x) : order(x, y);
}

int32_t PremiumMenu::CityRowComparer::Compare(const CityManagementRow& x, const CityManagementRow& y) const {
    return compareKeys(sortKey(x), sortKey(y));
}

void PremiumMenu::init() {
    // The rotator is reset together with the comparer and supplies its mode, so the next click on
    // the sort button continues from the mode in use.
    sortingModeRotator = RotatingIndex(1);
    sortingRowComparer = CityRowComparer{};
    sortingRowComparer.sortMode = static_cast<SortMode>(sortingModeRotator.getAct());
    // The pages come after the comparer's reset because their init sorts the new rows with it.
    if (premiumMenuBuildingPage) premiumMenuBuildingPage->init();
    if (premiumMenuUnitPage) premiumMenuUnitPage->init();
    if (premiumMenuFlagPage) premiumMenuFlagPage->init();
}

void PremiumMenu::onEnable() {
    OverlayMenu::onEnable();
    // The flag is set after the frame is known to exist, so a call that comes before the frame is
    // built does not use up the choice of start tab. Later showings leave the selected tab alone.
    if (startTabChosen || !tabButtonFrame) return;
    startTabChosen = true;
    // Without the registry or the account manager the player counts as having no premium, which
    // leads to the flag tab.
    const bool premium = G::S && G::S->globalMeManager && G::S->globalMeManager->myPremiumStatus();
    if (TabSelector* start = premium ? buildingTabButton : flagTabButton) tabButtonFrame->selectThis(start);
}

void PremiumMenu::onChangeSortButtonClicked() {
    sortingRowComparer.sortMode = static_cast<SortMode>(sortingModeRotator.getNext());
    afterSortChange();
}

void PremiumMenu::onChangeDescAscClicked() {
    sortingRowComparer.descending = !sortingRowComparer.descending;
    afterSortChange();
}

void PremiumMenu::afterSortChange() {
    if (sortingModeText && sortingModeText->label())
        sortingModeText->label()->text =
            MenuText::get(sortingRowComparer.sortMode == SortMode::POPULATION ? "POPULATION" : "QUEUETIME");
    if (sortingAscIcon) sortingAscIcon->setActive(!sortingRowComparer.descending);
    if (sortingDescIcon) sortingDescIcon->setActive(sortingRowComparer.descending);
    // The casts give the three page types one common pointer type, which the braced list needs.
    // Hidden pages are sorted too, so switching tabs needs no sorting.
    for (PremiumMenuCityRowPage* page : {static_cast<PremiumMenuCityRowPage*>(premiumMenuBuildingPage),
                                         static_cast<PremiumMenuCityRowPage*>(premiumMenuUnitPage),
                                         static_cast<PremiumMenuCityRowPage*>(premiumMenuFlagPage)})
        if (page) page->resort();
}

PremiumMenu* PremiumMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    CityBuildingManagementRow::registerTemplates(e, BUILDING_ROW_TEMPLATE);
    CityUnitManagementRow::registerTemplates(e, UNIT_ROW_TEMPLATE);
    CityFlagManagementRow::registerTemplates(e, FLAG_ROW_TEMPLATE);
    // Keeps a second menu on the same engine from registering this template again.
    if (!e.templates().has(FLAG_ITEM_TEMPLATE))
        e.templates().registerTemplate(FLAG_ITEM_TEMPLATE,
                                       [](engine::GameObject& root) { InventoryFlagItem::buildTile(root); });

    engine::GameObject* root = UiBuild::object(parent, "PremiumMenu");
    auto* m = root->addComponent<PremiumMenu>();
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });

    // Sorting: the mode's label starts as the population's text.
    m->sortingModeText = SmartText::build(*root, "SortMode", "§POPULATION§");
    SmartButton::build(*root, "ChangeSort")->bindEditorListener([m] { m->onChangeSortButtonClicked(); });
    SmartButton* direction = SmartButton::build(*root, "ChangeDirection");
    direction->bindEditorListener([m] { m->onChangeDescAscClicked(); });
    m->sortingAscIcon = UiBuild::object(direction->gameObject(), "Ascending");
    m->sortingAscIcon->addComponent<engine::Image>();
    m->sortingDescIcon = UiBuild::object(direction->gameObject(), "Descending");
    m->sortingDescIcon->addComponent<engine::Image>();
    // Starts hidden to match the comparer's ascending default, since afterSortChange does not run
    // until a sort button is clicked.
    m->sortingDescIcon->setActive(false);

    engine::GameObject* tabs = UiBuild::object(*root, "Tabs");
    m->tabButtonFrame = SelectableElementFrame::build(*tabs);
    engine::GameObject* pages = UiBuild::object(*root, "Pages");
    // Makes a tab button and its page content as a pair and links them through tabContent. The
    // content starts inactive, so no page shows before a tab is chosen.
    auto tab = [&](const char* tabName, const char* pageName) {
        auto* selector = SelectableElement::build<TabSelector>(*tabs, tabName);
        engine::GameObject* content = UiBuild::object(*pages, pageName);
        selector->tabContent = content;
        content->setActive(false);
        return std::pair{selector, content};
    };
    auto [buildingTab, buildingContent] = tab("BuildingTab", "BuildingPage");
    auto [unitTab, unitContent] = tab("UnitTab", "UnitPage");
    auto [flagTab, flagContent] = tab("FlagTab", "FlagPage");
    auto [crownTab, crownContent] = tab("CrownTab", "CrownPage");
    (void)unitTab;
    (void)crownTab;
    // Kept in fields because onEnable chooses between these two; the unit and crown tabs are never
    // a start tab.
    m->buildingTabButton = buildingTab;
    m->flagTabButton = flagTab;

    // Laid over the pages, above them in the drawing order.
    m->purchasePremiumPaywall = UiBuild::object(*root, "PurchasePremiumPaywall");
    m->purchasePremiumPaywall->addComponent<engine::Image>();
    m->purchasePremiumPaywall->setActive(false);

    // The scene's choice: buildings and units need premium, flags do not.
    m->premiumMenuBuildingPage =
        rowPage<PremiumMenuBuildingPage>(*buildingContent, *m, BUILDING_ROW_TEMPLATE, true);
    m->premiumMenuUnitPage = rowPage<PremiumMenuUnitPage>(*unitContent, *m, UNIT_ROW_TEMPLATE, true);
    m->premiumMenuUnitPage->armySizeText = SmartText::build(*unitContent, "ArmySize", "");

    PremiumMenuFlagPage* flags = rowPage<PremiumMenuFlagPage>(*flagContent, *m, FLAG_ROW_TEMPLATE, false);
    m->premiumMenuFlagPage = flags;
    engine::GameObject* inventory = UiBuild::object(*flagContent, "FlagInventory");
    flags->cityFlagInventoryParent = SelectableElementFrame::build(*inventory);
    flags->cityFlagInventoryPrefab = FLAG_ITEM_TEMPLATE;
    flags->bindInventory();
    flags->cityFlagUnselectButton = SmartButton::build(*flagContent, "Unselect");
    // The frame is read at the click, not captured, so the listener follows the page's current
    // field.
    flags->cityFlagUnselectButton->bindEditorListener([flags] {
        if (flags->cityFlagInventoryParent) flags->cityFlagInventoryParent->unselectAll();
    });
    flags->cityFlagUnselectButton->gameObject().setActive(false);
    flags->cityFlagCraftButton = SmartButton::build(*flagContent, "CraftFlag");
    flags->cityFlagCraftButton->bindEditorListener([flags] { flags->btn_craftFlag(); });
    // The amount, tier and type widgets are children of the craft button, so hiding the button at
    // the end of this block hides them with it.
    engine::GameObject& craft = flags->cityFlagCraftButton->gameObject();
    flags->cityFlagCraftNeededAmount = InventoryTile::label(craft, "NeededAmount");
    flags->cityFlagCraftNeededTier = UiBuild::image(craft, "NeededTier");
    flags->cityFlagCraftNeededType = UiBuild::image(craft, "NeededType");
    craft.setActive(false);

    auto* crowns = crownContent->addComponent<PremiumMenuCrownPage>();
    m->premiumMenuCrownPage = crowns;
    crowns->purchasePremiumPaywall = m->purchasePremiumPaywall;
    engine::GameObject* costs = UiBuild::object(*crownContent, "Costs");
    // Both vectors are filled in step, so index 0 is wood, 1 stone and 2 food, the order in which
    // MenuText names the local resources. Changing the order here would put figures on the wrong
    // line for code that indexes by resource.
    for (const char* name : {"Wood", "Stone", "Food"}) {
        engine::GameObject* line = UiBuild::object(*costs, name);
        crowns->resourceCosts.push_back(SmartText::build(*line, "Cost", ""));
        crowns->resourceRemainings.push_back(SmartText::build(*line, "Remaining", ""));
    }
    crowns->crownsAmountValue = SmartText::build(*crownContent, "CrownAmount", "");
    crowns->crownIcon = UiBuild::object(*crownContent, "CrownIcon");
    crowns->crownIcon->addComponent<engine::Image>();
    crowns->crownsCraftingSlider =
        UiBuild::object(*crownContent, "CrownSlider")->addComponent<engine::Slider>();
    // Crowns are crafted in whole pieces, so the slider must not rest between two numbers.
    crowns->crownsCraftingSlider->setWholeNumbers(true);
    crowns->bindSlider();
    crowns->crownCraftConfirmButton = SmartButton::build(*crownContent, "Confirm");
    crowns->crownCraftConfirmButton->bindEditorListener([crowns] { crowns->confirmCrownCrafting(); });

    // Leaves the menu closed after building; the start tab is picked when it is shown, by which
    // time the frame and tabs are in place.
    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-premium§");
    return m;
}
