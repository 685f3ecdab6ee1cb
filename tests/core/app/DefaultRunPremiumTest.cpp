/*
 * Opens the premium menu on the generated world and checks its flag tab, then leaves through a
 * city row's zoom. The fixture signs in and waits until the menus can open and the player's cities
 * are known. The test compares the rows and flag items with the generated data, enters a city
 * view, zooms from a row and checks that the map is shown with that city's hex in focus.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/app/AppFixture.h"
#include "core/geometry/Utils.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartText.h"
#include "core/ui/TabSelector.h"
#include "engine/ui/RichText.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "menus/city/CityFlagManagementRow.h"
#include "menus/city/InventoryFlagItem.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

class DefaultRunPremium : public AppFixture {
protected:
    // The result of the wait is dropped here, so a test must assert the state it needs after
    // calling this.
    void joinGeneratedWorld() {
        signInToGeneratedWorld();
        runAtPace([] { return IG::S && IG::S->ceo && OverlayMenuServices::scene() && cities() == 3; });
    }
    // Asking for the player's record throws while there is none; counting that as 0 lets the wait
    // keep polling.
    static size_t cities() {
        try {
            return PlayerManager::getMyself().realtimeCities.size();
        } catch (const std::runtime_error&) {
            return 0;
        }
    }
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
};

}  // namespace

// "--open-menu PremiumOverview": without premium the flag tab, with a row per generated city and the
// generated flags in the inventory; a row's zoom leaves for the map with the city in view.
TEST_F(DefaultRunPremium, TheFlagTabWithTheGeneratedCities) {
    joinGeneratedWorld();
    ASSERT_TRUE(IG::S && IG::S->premiumMenu && cities() == 3) << eng->activeSceneName();
    PremiumMenu& menu = *IG::S->premiumMenu;
    menu.open(false);
    eng->step(0);
    ASSERT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.tabButtonFrame->getSelected<TabSelector>(), menu.flagTabButton);
    PremiumMenuFlagPage& page = *menu.premiumMenuFlagPage;
    ASSERT_EQ(page.cityManagementRows.size(), 3u);
    std::vector<std::string> names;
    for (auto* row : page.cityManagementRows) {
        EXPECT_TRUE(row->gameObject().activeInHierarchy());
        names.push_back(text(row->cityName));
    }
    // The names are collected first because the test does not rely on the order of the rows.
    EXPECT_NE(std::find(names.begin(), names.end(), "Capital"), names.end());
    int withFlags = 0;
    for (auto* item :
         page.cityFlagInventoryParent->gameObject().getComponentsInChildren<InventoryFlagItem>(true))
        withFlags += item->flagsLeft() ? 1 : 0;
    EXPECT_EQ(withFlags, 3);

    CityManagementRow& row = *page.cityManagementRows.back();
    // Copied before the zoom closes the menu, so the final comparison does not depend on the row.
    const Int2D hex = row.getRc()->p;
    // Entering the city view first makes the later MAP check prove that the zoom itself switched
    // the view.
    IG::S->ceo->switchToCityView(*row.getRc());
    eng->step(0);
    row.zoomOnCity();
    // 120 steps of 1/60 s give the camera two seconds of game time to arrive.
    for (int i = 0; i < 120; ++i) eng->step(1.0f / 60.0f);
    EXPECT_EQ(IG::S->ceo->getActiveViewType(), CEO::ViewType::MAP);
    EXPECT_FALSE(OverlayMenu::anyOpen(false));
    // The focus is compared as a hex, so small offsets within the hex do not matter.
    const engine::Vector3 focus = IG::S->mapView->cameraController->getFocusPoint();
    EXPECT_EQ(Utils::vecToCoord(focus), hex);
}
