/*
 * Drives a button navigation through clicks, menu closings and map touches, and checks which step
 * it stands on and which button is lit. The fixture builds the navigator, the buttons and a map
 * view once per test and hooks the navigator and map view into the shared `ig`. Each test hands a
 * list of buttons to `startNavigation`, acts on them and runs engine steps before it reads the
 * result. The target is a zero-based index into that list, so a button may occur in it more than
 * once.
 */
#include "guidance/ButtonNavigator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TutorialFixture.h"
#include "core/ui/UiBuild.h"
#include "engine/ui/Button.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"

namespace {

// The pointer on the tutorials' canvas, three buttons on it and a menu holding two more.
class ButtonNavigatorTest : public TutorialFixture {
protected:
    // The base set-up runs first because the canvas, the engine and `ig` used below are inherited
    // from it.
    void SetUp() override {
        TutorialFixture::SetUp();
        navigator = ButtonNavigator::build(*canvas);
        ig->buttonNavigator = navigator;
        for (const char* name : {"A", "B", "C"}) buttons.push_back(SmartButton::build(*canvas, name));
        menu = eng->createObject("Menu", canvas);
        menu->addComponent<engine::RectTransform>();
        inMenu = SmartButton::build(*menu, "InMenu");
        alsoInMenu = SmartButton::build(*menu, "AlsoInMenu");
        mapView = eng->createObject("MapView")->addComponent<MapView>();
        ig->mapView = mapView;
        eng->step(0);
    }
    void click(SmartButton* b) {
        b->button()->click();
        eng->step(0);
    }
    // Collects in a fixed order, A, B, C and then the menu's two, whatever order the navigation
    // has. Comparing with a one-element vector therefore also proves that no other button is still
    // lit.
    std::vector<SmartButton*> highlighted() const {
        std::vector<SmartButton*> out;
        for (SmartButton* b : buttons)
            if (b->isHighlighted()) out.push_back(b);
        for (SmartButton* b : {inMenu, alsoInMenu})
            if (b->isHighlighted()) out.push_back(b);
        return out;
    }
    bool shown() const { return navigator->gameObject().activeSelf(); }

    ButtonNavigator* navigator = nullptr;
    std::vector<SmartButton*> buttons;
    engine::GameObject* menu = nullptr;
    SmartButton* inMenu = nullptr;
    SmartButton* alsoInMenu = nullptr;
    MapView* mapView = nullptr;
};

TEST_F(ButtonNavigatorTest, AButtonListedThreeTimesNeedsThreeClicks) {
    SmartButton* a = buttons[0];
    navigator->startNavigation({a, a, a, buttons[1]});
    eng->step(0);
    // The same button fills indexes 0 to 2, so its clicks move the target 0, 1, 2, 3, and index 3
    // is the second button.
    for (int32_t i = 1; i <= 3; ++i) {
        click(a);
        EXPECT_EQ(navigator->currentNavigationTarget(), i);
    }
    EXPECT_EQ(highlighted(), std::vector<SmartButton*>{buttons[1]});
    click(buttons[1]);
    EXPECT_FALSE(navigator->isNavigating());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(highlighted().empty());
}

TEST_F(ButtonNavigatorTest, AClosedMenuLeadsBackToTheButtonThatOpensIt) {
    navigator->startNavigation({buttons[0], inMenu, alsoInMenu});
    eng->step(0);
    click(buttons[0]);
    click(inMenu);
    ASSERT_EQ(navigator->currentNavigationTarget(), 2);
    // Closing the menu hides the target at index 2 and also the step before it, so the navigation
    // must fall back two steps, to index 0.
    menu->setActive(false);
    eng->step(0);
    EXPECT_EQ(navigator->currentNavigationTarget(), 0);
    EXPECT_EQ(highlighted(), std::vector<SmartButton*>{buttons[0]});
    menu->setActive(true);
    click(buttons[0]);
    eng->step(0);
    EXPECT_EQ(navigator->currentNavigationTarget(), 1);
    EXPECT_EQ(highlighted(), std::vector<SmartButton*>{inMenu});
}

TEST_F(ButtonNavigatorTest, AHiddenFirstStepOrAVanishedOptionalLastStepStopsIt) {
    struct Case {
        const char* name;
        std::vector<SmartButton*> steps;
        int32_t lastOptional;
        int32_t clicksBefore;  // on the steps in order before the menu closes
    };
    // In the first case nothing precedes the hidden step to fall back to. In the second, one click
    // leads to index 1 inside the menu, and the optional last step makes its closing end the
    // navigation instead of leading back to index 0.
    const Case cases[] = {
        {"hidden step 0", {inMenu, buttons[0]}, 0, 0},
        {"optional last step", {buttons[0], inMenu}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the menu closed.
        menu->setActive(true);
        navigator->startNavigation(c.steps, false, c.lastOptional);
        eng->step(0);
        for (int32_t i = 0; i < c.clicksBefore; ++i) click(c.steps[static_cast<size_t>(i)]);
        eng->step(0);
        // Without this check a navigation that never started would pass the expectations below.
        ASSERT_TRUE(navigator->isNavigating());
        menu->setActive(false);
        eng->step(0);
        EXPECT_FALSE(navigator->isNavigating());
        EXPECT_TRUE(highlighted().empty());
    }
}

TEST_F(ButtonNavigatorTest, AnOptionalNavigationEndsOnAnotherButtonOrAMapTouchButNotInItsFirstFrame) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"another button", [&] { buttons[2]->button()->click(); }},
        {"a map touch", [&] { eng->input().touchDown(0, {5.f, 5.f}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ran = 0;
        // Set again for each case, since the end of the navigation is expected to clear it.
        mapView->onBackToMapAction = [&] { ++ran; };
        navigator->startNavigation({buttons[0], buttons[1]}, true);
        // No engine step lies between the start and this act, so it must not end the navigation.
        c.act();  // in the frame the step began
        eng->step(0);
        // Lifts finger 0 so that the second act can put it down anew; the button case runs it too,
        // without a touch to lift.
        eng->input().touchUp(0, {5.f, 5.f});
        eng->step(0);
        ASSERT_TRUE(navigator->isNavigating());
        click(buttons[0]);
        EXPECT_EQ(navigator->currentNavigationTarget(), 1) << "the current button advances it";
        // Lets the new step's first frame pass, so that the same act now counts.
        eng->step(0);
        c.act();
        eng->step(0);
        eng->input().touchUp(0, {5.f, 5.f});
        eng->step(0);
        EXPECT_FALSE(navigator->isNavigating());
        EXPECT_FALSE(mapView->onBackToMapAction);
        EXPECT_TRUE(highlighted().empty());
    }
}

TEST_F(ButtonNavigatorTest, ANewNavigationReleasesTheOldButtonAndABadOneStartsNothing) {
    navigator->startNavigation({buttons[0], buttons[1]});
    eng->step(0);
    // Starts over a running navigation without stopping it first.
    navigator->startNavigation({buttons[2], buttons[1]});
    eng->step(0);
    EXPECT_EQ(highlighted(), std::vector<SmartButton*>{buttons[2]});
    click(buttons[0]);
    EXPECT_EQ(navigator->currentNavigationTarget(), 0) << "the old button no longer advances it";

    // The null sits in the second place, behind a usable button, and still the whole list is
    // refused; the navigation that was running ends as well.
    EXPECT_THROW(navigator->startNavigation({buttons[0], nullptr}), std::invalid_argument);
    EXPECT_FALSE(navigator->isNavigating());
    EXPECT_TRUE(highlighted().empty());
    EXPECT_THROW(navigator->startNavigation({}), std::invalid_argument);
    EXPECT_FALSE(shown());
}

TEST_F(ButtonNavigatorTest, ThePointerTurnsOverOnTheUpperHalfOfTheScreen) {
    const float height = static_cast<float>(eng->app().screenHeight);
    struct Case {
        float y;
        float angle;
    };
    // Heights count from the bottom edge: on a screen 1000 high, 750 lies in the upper half and
    // expects 180 degrees, 250 in the lower half and expects 0.
    for (const Case& c : {Case{height * 0.75f, 180.f}, Case{height * 0.25f, 0.f}}) {
        SCOPED_TRACE(c.y);
        UiBuild::place(buttons[0]->gameObject(), UiBuild::anchor::BOTTOM_LEFT, {100.f, c.y}, {40.f, 40.f});
        navigator->startNavigation({buttons[0]});
        eng->step(0);
        eng->step(0);
        EXPECT_NEAR(navigator->transform().localEulerAngles().z, c.angle, 0.01f);
        const auto target = buttons[0]->gameObject().getComponent<engine::RectTransform>()->screenRect().center();
        const auto pointer = navigator->gameObject().getComponent<engine::RectTransform>()->screenRect().center();
        // The centres must meet in both orientations, so turning the pointer over may not shift it
        // off its button.
        EXPECT_NEAR(pointer.x, target.x, 0.5f);
        EXPECT_NEAR(pointer.y, target.y, 0.5f);
    }
}

}  // namespace
