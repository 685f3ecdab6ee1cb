/*
 * Checks the static stack of open menus: opening with and without stacking, covering, closing,
 * refusals, and what happens when a menu's object is destroyed. open(true) puts a menu above the
 * current ones, while open(false) replaces the whole stack; in both cases only the top menu's
 * object is active. The fakes stand in for the scene, HUD and tutorial that the menus reach
 * through OverlayMenuServices, and record or steer those calls. These services are static too, so
 * each test registers what it needs and TearDown removes it.
 */
#include "core/ui/OverlayMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/Utils.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/StackedActivate.h"
#include "engine/Animator.h"
#include "engine/Engine.h"

namespace {

// Counts the two show hooks separately: freshOpens grows when a menu is newly opened, lateEnables
// after a frame in which it has become visible. Setting allowed to false makes the menu refuse to
// open.
class TestMenu : public OverlayMenu {
public:
    bool allowed = true;
    int freshOpens = 0;
    int lateEnables = 0;
    bool isAllowedToOpen() override { return allowed; }
    void onFreshOpen() override {
        // The base handler still runs, so the counter is added to the normal opening and does not
        // replace it.
        OverlayMenu::onFreshOpen();
        ++freshOpens;
    }

protected:
    void LateOnEnable() override { ++lateEnables; }
};

// Keeps the fullscreen notices in order: true when a fullscreen menu covers the map, false when it
// no longer does.
struct FakeScene : MenuStackScene {
    std::vector<bool> fullscreenNotices;
    int ruinsClosed = 0;
    void onFullscreenMenu(bool covered) override { fullscreenNotices.push_back(covered); }
    void closeRuineIfOpen() override { ++ruinsClosed; }
};

struct FakeHud : MenuStackHud {
    int64_t last = 0;
    int64_t lastAnimated() const override { return last; }
};

// Lets through the one menu that allowedOnly points to. While it is null, every menu is blocked.
struct FakeTutorial : MenuStackTutorial {
    const OverlayMenu* allowedOnly = nullptr;
    int warnings = 0;
    bool isOverlayMenuAllowed(const OverlayMenu& m) const override { return &m == allowedOnly; }
    void showTutorialBlockedFeatureWarning() override { ++warnings; }
};

class OverlayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        OverlayMenuServices::setScene(&scene, sceneAlive.first);
        fullscreenCanvas = eng->createObject(OverlayMenu::FULLSCREEN_CANVAS_NAME);
        eng->frame();
    }
    void TearDown() override {
        // The stack is emptied while the menu objects still exist. The services are then
        // unregistered, so the next test starts without this fixture's fakes.
        OverlayMenu::closeAll();
        OverlayMenuServices::setScene(nullptr, {});
        OverlayMenuServices::setHud(nullptr, {});
        OverlayMenuServices::setTutorial(nullptr, {});
        eng.reset();
    }

    TestMenu* menu(const std::string& name, bool fullscreen = false) {
        // A menu counts as fullscreen by its place under the fullscreen canvas, not by a flag of
        // its own.
        auto* obj = eng->createObject(name, fullscreen ? fullscreenCanvas : nullptr);
        obj->setActive(false);
        return obj->addComponent<TestMenu>();
    }
    StackedActivate* hudElement(const std::string& name) {
        return StackedActivate::build(*eng->createObject(name));
    }
    static std::vector<OverlayMenu*> stack() { return OverlayMenu::openMenus(); }

    std::unique_ptr<engine::Engine> eng;
    FakeScene scene;
    // The token goes to the service together with the pointer, and the flag beside it says whether
    // the owner still lives. Storing false there makes the service count as gone.
    std::pair<engine::LifeToken, std::shared_ptr<std::atomic<bool>>> sceneAlive = engine::LifeToken::make();
    engine::GameObject* fullscreenCanvas = nullptr;
};

TEST_F(OverlayMenuTest, StackedMenuCoversAndComesBackWithoutFreshOpen) {
    auto* a = menu("A");
    auto* b = menu("B");
    a->open(false);
    b->open(true);
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_TRUE(b->gameObject().activeSelf());
    EXPECT_TRUE(a->isOpen());
    EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{a, b}));

    b->close();
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(a->freshOpens, 1);
    EXPECT_EQ(b->freshOpens, 1);
    // One call for each of the two opens. Showing A again after B closes adds none, just as it
    // adds no fresh open.
    EXPECT_EQ(scene.ruinsClosed, 2);
}

TEST_F(OverlayMenuTest, ReopeningACoveredMenuMovesItToTheTop) {
    auto* a = menu("A");
    auto* b = menu("B");
    auto* animator = a->gameObject().addComponent<engine::Animator>();
    animator->addParameter(OverlayMenu::OPEN_TRIGGER, engine::Animator::ParameterType::TRIGGER);
    a->animator = animator;
    a->open(false);
    b->open(true);
    // A is already on the stack under B, so it is moved and not added twice: {a, b} becomes {b,
    // a}. It was never closed, hence no second fresh open.
    a->open(true);
    EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{b, a}));
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(a->freshOpens, 1);
    EXPECT_EQ(animator->log().size(), 1u);  // the opening animation runs on the fresh open only
}

TEST_F(OverlayMenuTest, OpenWithoutStackingClosesEveryMenuHidingOnlyTheTop) {
    auto* a = menu("A", true);
    auto* c = menu("C", true);
    auto* b = menu("B");
    a->open(false);
    c->open(true);
    // B replaces both fullscreen menus at once. A is already hidden under C, so closing it must
    // not send another notice.
    b->open(false);
    EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{b}));
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_FALSE(c->gameObject().activeSelf());
    EXPECT_EQ(b->freshOpens, 1);
    // A shown, A hidden under C, C shown, C hidden by the close; A is not hidden a second time.
    EXPECT_EQ(scene.fullscreenNotices, (std::vector<bool>{true, false, true, false}));
}

TEST_F(OverlayMenuTest, OpeningTheTopMenuAgainDoesNothing) {
    for (bool stackOnTop : {false, true}) {
        SCOPED_TRACE(stackOnTop);
        OverlayMenu::closeAll();
        auto* a = menu("A");
        auto* b = menu("B");
        a->open(false);
        b->open(true);
        const int ruins = scene.ruinsClosed;
        // With false this would otherwise close A and reopen B. The check for the top menu has to
        // come first, so the stack, the fresh opens and the ruin calls all stay as they were.
        b->open(stackOnTop);
        EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{a, b}));
        EXPECT_EQ(b->freshOpens, 1);
        EXPECT_EQ(scene.ruinsClosed, ruins);
    }
}

// A request less than 300 ms after the HUD's last animation is dropped: 299 ms is still too early,
// 300 ms opens.
TEST_F(OverlayMenuTest, OpenRightAfterTheHudToggleIsIgnored) {
    FakeHud hud;
    auto hudAlive = engine::LifeToken::make();
    OverlayMenuServices::setHud(&hud, hudAlive.first);
    struct Case {
        int64_t msAfterToggle;
        bool opens;
    };
    for (const Case& c :
         {Case{0, false}, Case{250, false}, Case{299, false}, Case{300, true}, Case{1000, true}}) {
        SCOPED_TRACE(c.msAfterToggle);
        OverlayMenu::closeAll();
        auto* a = menu("A");
        // The toggle time is taken from the same clock that advanceClock moves, so the difference
        // is exactly the case's value.
        hud.last = Utils::Now();
        eng->advanceClock(c.msAfterToggle);
        a->open(false);
        EXPECT_EQ(a->isOpen(), c.opens);
    }
    // A later request than the ignored one is served.
    auto* b = menu("B");
    hud.last = Utils::Now();
    eng->advanceClock(250);
    b->open(false);
    EXPECT_FALSE(b->isOpen());
    // 250 + 50 = 300 ms after the toggle. The dropped request was not queued, so B has to be asked
    // again.
    eng->advanceClock(50);
    b->open(false);
    EXPECT_TRUE(b->isOpen());
}

TEST_F(OverlayMenuTest, TutorialGateBlocksWithItsWarning) {
    FakeTutorial tutorial;
    auto tutorialAlive = engine::LifeToken::make();
    OverlayMenuServices::setTutorial(&tutorial, tutorialAlive.first);
    auto* a = menu("A");
    auto* b = menu("B");
    tutorial.allowedOnly = b;
    a->open(false);
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(tutorial.warnings, 1);
    b->open(false);
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(tutorial.warnings, 1);

    // A destroyed tutorial no longer gates.
    tutorialAlive.second->store(false);
    a->open(true);
    EXPECT_TRUE(a->isOpen());
}

TEST_F(OverlayMenuTest, RefusingMenuStaysClosedAndLeavesTheStackAlone) {
    auto* a = menu("A");
    auto* b = menu("B");
    a->open(false);
    b->allowed = false;
    // The refusal must be found before open(false) clears the stack, or A would be closed for a
    // menu that never appears.
    b->open(false);
    EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{a}));
    EXPECT_TRUE(a->gameObject().activeSelf());
}

TEST_F(OverlayMenuTest, NothingOpensOutsideTheInGameScene) {
    // Undoes the registration from SetUp, so the menu finds no scene when it is asked to open.
    OverlayMenuServices::setScene(nullptr, {});
    auto* a = menu("A");
    a->open(false);
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(a->gameObject().activeSelf());
}

TEST_F(OverlayMenuTest, HudElementShowsOnlyWhenNoShownMenuHidesIt) {
    auto* shared = hudElement("bar");
    auto* a = menu("A");
    auto* b = menu("B");
    a->toHide = {shared};
    b->toHide = {shared};
    a->open(false);
    // Covering A ends its hold on the bar while B takes its own. The bar must stay hidden through
    // this change and through the way back.
    b->open(true);
    EXPECT_FALSE(shared->gameObject().activeSelf());
    b->close();
    EXPECT_FALSE(shared->gameObject().activeSelf());  // A is shown again
    a->close();
    EXPECT_TRUE(shared->gameObject().activeSelf());
    // Zero means every hide was matched by a show; a leftover count would keep the bar hidden
    // after later menus close.
    EXPECT_EQ(shared->getDeactivateCount(), 0);
}

TEST_F(OverlayMenuTest, LateOnEnableRunsOnceInTheFrameAfterShowing) {
    auto* a = menu("A");
    a->open(false);
    // open() itself does not call the hook; it waits for the next frame and then runs once for
    // that showing.
    EXPECT_EQ(a->lateEnables, 0);
    eng->frame();
    EXPECT_EQ(a->lateEnables, 1);
    eng->frame();
    EXPECT_EQ(a->lateEnables, 1);
    // Closing and reopening within one frame is a new showing, so the hook runs once more.
    a->close();
    a->open(false);
    eng->frame();
    EXPECT_EQ(a->lateEnables, 2);
}

TEST_F(OverlayMenuTest, AnyOpenCountsMenusThatPreventTheSceneLeave) {
    auto* a = menu("A");
    auto* b = menu("B");
    b->preventsSceneLeave = true;
    EXPECT_FALSE(OverlayMenu::anyOpen(false));
    a->open(false);
    EXPECT_TRUE(OverlayMenu::anyOpen(false));
    EXPECT_FALSE(OverlayMenu::anyOpenThatPreventSceneLeave());
    b->open(true);
    // The stack is now {b, a}. B is hidden, but the query looks at the whole stack and not just at
    // the shown menu.
    a->open(true);  // b covered still counts
    EXPECT_TRUE(OverlayMenu::anyOpenThatPreventSceneLeave());
    OverlayMenu::closeAll();
    EXPECT_FALSE(OverlayMenu::anyOpen(false));
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_FALSE(b->gameObject().activeSelf());
}

TEST_F(OverlayMenuTest, DestroyedMenusLeaveTheStack) {
    auto* bar = hudElement("bar");
    auto* a = menu("A");
    auto* b = menu("B", true);
    auto* c = menu("C");
    b->toHide = {bar};
    a->open(false);
    c->open(true);
    // The stack is {a, c, b} with the fullscreen B on top, so C can be destroyed from the middle
    // first and the shown menu after it.
    b->open(true);
    ASSERT_FALSE(bar->gameObject().activeSelf());

    // A covered menu goes: nothing else changes.
    eng->destroy(&c->gameObject());
    eng->frame();
    EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{a, b}));
    EXPECT_TRUE(b->gameObject().activeSelf());

    // The shown menu goes: its HUD element and the map come back, the one below is shown.
    scene.fullscreenNotices.clear();
    eng->destroy(&b->gameObject());
    eng->frame();
    EXPECT_EQ(stack(), (std::vector<OverlayMenu*>{a}));
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_TRUE(bar->gameObject().activeSelf());
    EXPECT_EQ(scene.fullscreenNotices, (std::vector<bool>{false}));
}

}  // namespace
