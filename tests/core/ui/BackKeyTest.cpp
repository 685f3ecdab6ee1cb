/*
 * Feeds back key presses through the engine's input and checks which close button or menu they
 * reach. The fixture registers a scene, puts a BackKey on its own object and writes the label of
 * each tapped close button to taps. A test builds menus, opens them, runs a frame and presses:
 * taps then gives the order in which things closed, and openMenus() what is left on the stack.
 */
#include "core/ui/BackKey.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartButton.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {

class PlainMenu : public OverlayMenu {};

struct NoScene : MenuStackScene {
    void onFullscreenMenu(bool) override {}
    void closeRuineIfOpen() override {}
};

// Menus of an in-game scene with the back key on its own object; presses go through the engine's
// input as the front end feeds them.
class BackKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        // A menu opens only while a scene is registered, so this must come before a test body
        // opens one.
        OverlayMenuServices::setScene(&scene, sceneAlive.first);
        eng->createObject("BackKey")->addComponent<BackKey>();
        eng->frame();
    }
    void TearDown() override {
        // The menu stack and the services are static and outlive the engine. The menus are closed
        // while their objects still exist, and the engine goes last.
        OverlayMenu::closeAll();
        OverlayMenuServices::setScene(nullptr, {});
        eng.reset();
    }

    PlainMenu* menu(const std::string& name) {
        auto* obj = eng->createObject(name);
        // Inactive from the start, so that only open() shows the menu.
        obj->setActive(false);
        return obj->addComponent<PlainMenu>();
    }
    // A close button under parent whose tap is recorded under its label, then runs `then`.
    void closeButton(engine::GameObject& parent, const std::string& name, const std::string& label,
                     std::function<void()> then) {
        SmartButton::build(parent, name)->bindEditorListener([this, label, then] {
            taps.push_back(label);
            then();
        });
    }
    // Press and release get a frame each, so a test can call this twice in a row and have two
    // separate presses.
    void pressBack() {
        eng->input().key(BackKey::KEY, true);
        eng->frame();
        eng->input().key(BackKey::KEY, false);
        eng->frame();
    }

    std::unique_ptr<engine::Engine> eng;
    NoScene scene;
    std::pair<engine::LifeToken, std::shared_ptr<std::atomic<bool>>> sceneAlive = engine::LifeToken::make();
    std::vector<std::string> taps;
};

TEST_F(BackKeyTest, DoesNothingWithNothingOpen) {
    PlainMenu* m = menu("Shop");
    closeButton(m->gameObject(), "Close", "shop", [m] { m->close(); });
    pressBack();
    EXPECT_TRUE(taps.empty());
    EXPECT_TRUE(OverlayMenu::openMenus().empty());
    EXPECT_FALSE(BackKey::press());
}

TEST_F(BackKeyTest, ClosesTheTopMenuThroughItsCloseButton) {
    PlainMenu* below = menu("Research");
    closeButton(below->gameObject(), "Close", "research", [below] { below->close(); });
    PlainMenu* top = menu("Shop");
    // The other buttons here are named "Close"; this one shows that "CloseButton" is found as
    // well.
    closeButton(top->gameObject(), "CloseButton", "shop", [top] { top->close(); });
    below->open(false);
    top->open(true);
    eng->frame();

    pressBack();
    EXPECT_EQ(taps, std::vector<std::string>{"shop"});
    // One press closes one menu: the covered one stays on the stack and is shown again, ready for
    // the next press.
    EXPECT_EQ(OverlayMenu::openMenus(), std::vector<OverlayMenu*>{below});
    EXPECT_TRUE(below->gameObject().activeSelf());

    pressBack();
    EXPECT_EQ(taps, (std::vector<std::string>{"shop", "research"}));
    EXPECT_TRUE(OverlayMenu::openMenus().empty());
}

TEST_F(BackKeyTest, AnOpenPopUpInTheMenuClosesBeforeTheMenu) {
    PlainMenu* m = menu("Alliance");
    closeButton(m->gameObject(), "Close", "menu", [m] { m->close(); });
    engine::GameObject* popup = eng->createObject("SettingsPopup", &m->gameObject());
    // This tap hides the pop-up only, so the menu is still open for the second press.
    closeButton(*popup, "Close", "popup", [popup] { popup->setActive(false); });
    // A pop-up that is not shown has no say.
    engine::GameObject* hidden = eng->createObject("ActionsPopup", &m->gameObject());
    closeButton(*hidden, "Close", "hidden", [] {});
    hidden->setActive(false);
    m->open(false);
    eng->frame();

    pressBack();
    EXPECT_EQ(taps, std::vector<std::string>{"popup"});
    EXPECT_TRUE(m->isOpen());
    pressBack();
    EXPECT_EQ(taps, (std::vector<std::string>{"popup", "menu"}));
    EXPECT_FALSE(m->isOpen());
}

TEST_F(BackKeyTest, AMenuWithoutCloseButtonClosesItself) {
    PlainMenu* m = menu("Info");
    m->open(false);
    // With no close button to tap, the press has to close the menu directly, and taps plays no
    // part.
    eng->frame();
    pressBack();
    EXPECT_FALSE(m->isOpen());
}

}  // namespace
