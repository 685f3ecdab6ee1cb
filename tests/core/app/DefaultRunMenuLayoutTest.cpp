#include <gtest/gtest.h>

#include <string>

#include "OpenMenuOption.h"
#include "core/app/AppFixture.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "engine/GameObject.h"
#include "engine/ui/LayoutCheck.h"
#include "guidance/IG.h"

namespace {

// The menus laid out in the shared menu frame, by their "--open-menu" names.
constexpr const char* FRAMED_MENUS[] = {"Profile", "Vellmarks", "Home", "Settings", "Credits", "Chat", "Rankings", "Vellmark", "PremiumOverview", "Forge", "Research", "TownHall", "CrownCrafting", "Farm", "Lumberjack",
                                        "Stonemason", "Storage", "Market", "Academy", "Horsestable", "Blacksmith", "Wall", "Barracks", "Harbor", "Quests"};

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize SIZES[] = {{1280, 720}, {2400, 1080}};

class DefaultRunMenuLayout : public AppFixture {
protected:
    static bool inGameAndReady() { return IG::S && IG::S->ceo && OverlayMenuServices::scene(); }
};

}  // namespace

// Each menu, opened as "--open-menu NAME" opens it in the default run, is a laid-out full-screen
// screen at a phone's and a wide phone's size: no control off screen or too small for a finger, no
// overlapping controls or texts, no text cut off.
TEST_F(DefaultRunMenuLayout, FramedMenusPassTheLayoutCheckAtBothSizes) {
    signInToGeneratedWorld();
    ASSERT_TRUE(runAtPace(inGameAndReady)) << eng->activeSceneName();
    for (const char* name : FRAMED_MENUS) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(runAtPace([name] { return OpenMenuOption::tryOpen(name); }));
        ASSERT_TRUE(runAtPace([] { return OverlayMenu::anyOpen(false); }));
        OverlayMenu* menu = OverlayMenu::openMenus().back();
        ASSERT_TRUE(menu->isInFullScreenCanvas()) << menu->gameObject().name();
        for (const ScreenSize& s : SIZES) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
            const auto findings = engine::LayoutCheck::run(*eng, s.width, s.height);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
        OverlayMenu::closeAll();
        eng->step(0);
    }
}
