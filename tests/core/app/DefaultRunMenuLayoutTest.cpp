#include <gtest/gtest.h>

#include <string>

#include "OpenMenuOption.h"
#include "core/app/AppFixture.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/CoreServices.h"
#include "core/app/ToastManager.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutCheck.h"
#include "guidance/IG.h"
#include "menus/city/CityNameChangeMenu.h"
#include "menus/home/CasualWorldInfo.h"
#include "menus/social/InviteFriendsMenu.h"
#include "menus/social/RateUsMenu.h"

namespace {

// The menus laid out in the shared menu frame, by their "--open-menu" names.
constexpr const char* FRAMED_MENUS[] = {"SeasonPass", "Profile", "Vellmarks", "Home", "Settings", "Credits", "Chat", "Rankings", "Vellmark", "PremiumOverview", "Forge", "Research", "TownHall", "CrownCrafting", "Farm", "Lumberjack",
                                        "Stonemason", "Storage", "Market", "Academy", "Horsestable", "Blacksmith", "Wall", "Barracks", "Harbor", "Quests"};

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize SIZES[] = {{1280, 720}, {2400, 1080}};

class DefaultRunMenuLayout : public AppFixture {
protected:
    static bool inGameAndReady() { return IG::S && IG::S->ceo && OverlayMenuServices::scene(); }

    // What is shown now passes the layout check at both sizes.
    void expectLaidOut() {
        for (const ScreenSize& s : SIZES) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
            const auto findings = engine::LayoutCheck::run(*eng, s.width, s.height);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    }

    static ConfirmPopUp& confirm() { return *CoreServices::S->confirmPopUp; }

    void closeEverything() {
        if (confirm().isOpen()) confirm().onFinish(false);
        OverlayMenu::closeAll();
        eng->step(0);
    }
};

// The first button of the menu's content (depth first), the close button aside.
engine::Button* firstButton(engine::GameObject& o) {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name() != "Close" && o.name() != "CloseButton")
        if (auto* b = o.getComponent<engine::Button>(); b && b->isInteractable()) return b;
    for (engine::GameObject* child : o.children())
        if (engine::Button* b = firstButton(*child)) return b;
    return nullptr;
}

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
        expectLaidOut();
        OverlayMenu::closeAll();
        eng->step(0);
    }
}

// The pop-ups, centred over what they cover with their answers at the bottom, and the toasts at the
// top: the same check on each as it shows in the default run.
TEST_F(DefaultRunMenuLayout, PopUpsAndToastsPassTheLayoutCheckAtBothSizes) {
    signInToGeneratedWorld();
    ASSERT_TRUE(runAtPace(inGameAndReady)) << eng->activeSceneName();
    IG& ig = *IG::S;
    {
        SCOPED_TRACE("CityName");
        ASSERT_TRUE(runAtPace([] { return OpenMenuOption::tryOpen("CityName"); }));
        ASSERT_TRUE(runAtPace([&ig] { return ig.cityNameChangeMenu->isOpen(); }));
        EXPECT_FALSE(ig.cityNameChangeMenu->isInFullScreenCanvas());
        expectLaidOut();
        closeEverything();
    }
    for (OverlayMenu* popUp : std::initializer_list<OverlayMenu*>{ig.casualWorldInfoMenu, ig.friendInviteMenu, ig.rateUsMenu}) {
        SCOPED_TRACE(popUp->gameObject().name());
        popUp->open(false);
        ASSERT_TRUE(runAtPace([popUp] { return popUp->isOpen(); }));
        expectLaidOut();
        closeEverything();
    }
    {
        SCOPED_TRACE("ConfirmPopUp");
        confirm().openPopUp("deleteaccount", "deleteaccount_desc", [] {});
        ASSERT_TRUE(confirm().isOpen());
        eng->step(0);
        expectLaidOut();
        closeEverything();
    }
    {
        SCOPED_TRACE("toasts");
        ToastManager& toasts = *CoreServices::S->toastManager;
        toasts.postErrorMessage("Could not reach the world server.");
        toasts.postWarningMessage("Your storage is full.", [] {});
        toasts.postSuccessMessage("Your password has been set.");
        eng->step(0);
        expectLaidOut();
    }
}

// What each menu's first button opens (a pop-up, a confirm dialog, another page of the menu) is laid
// out as well.
TEST_F(DefaultRunMenuLayout, WhatAMenusFirstButtonOpensPassesTheLayoutCheck) {
    signInToGeneratedWorld();
    ASSERT_TRUE(runAtPace(inGameAndReady)) << eng->activeSceneName();
    for (const char* name : FRAMED_MENUS) {
        // The season pass's first button buys the pass in the shop, whose screen is not laid out yet.
        if (std::string(name) == "SeasonPass") continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(runAtPace([name] { return OpenMenuOption::tryOpen(name); }));
        ASSERT_TRUE(runAtPace([] { return OverlayMenu::anyOpen(false); }));
        OverlayMenu* menu = OverlayMenu::openMenus().back();
        engine::GameObject* content = menu->gameObject().find("Content");
        engine::Button* first = content ? firstButton(*content) : nullptr;
        if (!first) continue;
        SCOPED_TRACE(engine::LayoutCheck::pathOf(first->gameObject()));
        first->click();
        // A pop-up opens in the frame of the tap or the next; what the tap sends away is not waited for.
        eng->step(0);
        eng->step(0);
        expectLaidOut();
        closeEverything();
    }
}
