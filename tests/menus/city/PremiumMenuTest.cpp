/*
 * Checks what the pages of the premium menu have in common: paging, sorting, the first tab and the
 * paywall. Each case sets the cities or the account first and builds the menu afterwards, then
 * drives it through its own handlers and reads row order, texts and active flags. The tests that
 * loop over cases build a new menu for each one and destroy the old menu's parent object before
 * the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PremiumMenuFixture.h"
#include "core/ui/SmartButton.h"
#include "engine/GameObject.h"

namespace {

class PremiumMenuTest : public PremiumMenuFixture {};

// The arrows are switched through their parent object, so the button's own active flag would not
// tell whether it is shown.
bool parentShown(const SmartButton* b) {
    return b->gameObject().parent()->activeSelf();
}

TEST_F(PremiumMenuTest, PagesHoldTwentyRows) {
    struct Case {
        int cities;
        int pages;
    };
    // No cities still make one page, 20 fill it exactly and 21 are the first to need a second.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{20, 1}, Case{21, 2}}) {
        SCOPED_TRACE(c.cities);
        useCities(c.cities);
        build();
        PremiumMenuFlagPage& page = *menu->premiumMenuFlagPage;
        ASSERT_EQ(page.cityManagementRows.size(), static_cast<size_t>(c.cities));
        EXPECT_EQ(text(page.currentPageText), "1");
        EXPECT_FALSE(parentShown(page.prevPageButton));
        EXPECT_EQ(parentShown(page.nextPageButton), c.pages > 1);
        // Rows of the other pages exist but are inactive, so the active ones are counted rather
        // than the list's size.
        auto shownRows = [&page] {
            int n = 0;
            for (auto* r : page.cityManagementRows) n += r->gameObject().activeSelf() ? 1 : 0;
            return n;
        };
        EXPECT_EQ(shownRows(), std::min(c.cities, 20));
        if (c.pages > 1) {
            page.changePage(true);
            EXPECT_EQ(text(page.currentPageText), "2");
            // 21 cities less the 20 of the first page leave one row, the last of the list.
            EXPECT_EQ(shownRows(), 1);
            EXPECT_TRUE(page.cityManagementRows.back()->gameObject().activeSelf());
            EXPECT_TRUE(parentShown(page.prevPageButton));
            EXPECT_FALSE(parentShown(page.nextPageButton));
        }
        menu->gameObject().parent()->setActive(false);
        eng->destroy(menu->gameObject().parent());
        // Lets the destruction take effect before the next case builds its menu.
        eng->step(0);
    }
}

TEST_F(PremiumMenuTest, SortsByPopulationOrByTheEndOfTheQueue) {
    useCities(3);
    const int64_t now = eng->nowMs();
    // City 600 ends its queue last, 601 has none, 602 ends first.
    patchCity(0, {{"buildingInUpgrade", {{{"Item1", 1}, {"Item2", 2}, {"Item3", now + 90'000}}}}});
    patchCity(2, {{"buildingInUpgrade", {{{"Item1", 1}, {"Item2", 2}, {"Item3", now + 30'000}}}}});
    build();
    PremiumMenuCityRowPage& page = *menu->premiumMenuBuildingPage;
    // The populations are 0, 1 and 2, so ascending order is the order of the ids.
    EXPECT_EQ(rowOrder(page), (std::vector<int64_t>{600, 601, 602}));
    // The scene's own label and icons stay until a press.
    EXPECT_EQ(menu->sortingModeText->taggedText, "§POPULATION§");
    EXPECT_TRUE(menu->sortingAscIcon->activeSelf());

    menu->onChangeDescAscClicked();
    EXPECT_EQ(rowOrder(page), (std::vector<int64_t>{602, 601, 600}));
    EXPECT_FALSE(menu->sortingAscIcon->activeSelf());
    EXPECT_TRUE(menu->sortingDescIcon->activeSelf());
    EXPECT_EQ(text(menu->sortingModeText), "POPULATION");

    menu->onChangeSortButtonClicked();
    EXPECT_EQ(text(menu->sortingModeText), "QUEUETIME");
    for (PremiumMenuCityRowPage* p : {static_cast<PremiumMenuCityRowPage*>(menu->premiumMenuBuildingPage),
                                      static_cast<PremiumMenuCityRowPage*>(menu->premiumMenuUnitPage),
                                      static_cast<PremiumMenuCityRowPage*>(menu->premiumMenuFlagPage)}) {
        // Still descending: 600 with 90 s left, 602 with 30 s, then 601, which has no queue. One
        // press re-sorts all three pages.
        EXPECT_EQ(rowOrder(*p), (std::vector<int64_t>{600, 602, 601}));
        // The screen follows the list.
        auto* list = p->cityRowListParent;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list->child(i), &p->cityManagementRows[static_cast<size_t>(i)]->gameObject());
    }
    menu->onChangeSortButtonClicked();  // round to population, still descending
    EXPECT_EQ(rowOrder(page), (std::vector<int64_t>{602, 601, 600}));
}

TEST_F(PremiumMenuTest, StartTabAndPaywall) {
    struct Case {
        bool premium;
        const char* startPage;
    };
    // The case without premium comes second and clears the account, so nothing of the first case's
    // premium remains.
    for (const Case c : {Case{true, "BuildingPage"}, Case{false, "FlagPage"}}) {
        SCOPED_TRACE(c.premium);
        if (c.premium)
            givePremium();
        else
            setAccount({});
        build();
        open();
        auto* selected = menu->tabButtonFrame->getSelected<TabSelector>();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->tabContent->name(), c.startPage);
        EXPECT_FALSE(paywallShown());
        const struct {
            const char* tab;
            // Without premium the flag tab alone opens with no paywall, which is why the menu
            // starts there.
            bool paywall;
        } tabs[] = {{"BuildingTab", !c.premium},
                    {"UnitTab", !c.premium},
                    {"FlagTab", false},
                    {"CrownTab", !c.premium}};
        for (const auto& t : tabs) {
            SCOPED_TRACE(t.tab);
            selectTab(tabNamed(t.tab));
            EXPECT_EQ(paywallShown(), t.paywall);
        }
        // Shown again later, the menu keeps the tab it was left on.
        menu->close();
        open();
        // The loop above ended on the crown tab, so that tab must be selected again, not the start
        // tab, even where it lies behind the paywall.
        EXPECT_EQ(menu->tabButtonFrame->getSelected<TabSelector>(), tabNamed("CrownTab"));
        menu->close();
        eng->destroy(menu->gameObject().parent());
        eng->step(0);
    }
}

}  // namespace
