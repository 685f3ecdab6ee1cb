/*
 * Checks how toasts appear, replace one another and disappear, with a fresh engine for each test.
 * A test posts a message, moves time on with step or frame, then reads the active flag and label
 * of the toast objects. The timed tests bracket the display time: a toast is still up 2.5 seconds
 * after its message and gone after 3.1.
 */
#include "core/app/ToastManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"

namespace {

class ToastManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        toasts = ToastManager::build(*eng->createObject("KeepAlive_G"));
        eng->frame();
    }
    void TearDown() override { eng.reset(); }

    // Relies on the toast's layout: the label must sit on the first child, or the lookup has no
    // SmartText to read.
    static std::string text(engine::GameObject* toast) {
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }

    std::unique_ptr<engine::Engine> eng;
    ToastManager* toasts = nullptr;
};

TEST_F(ToastManagerTest, NewWarningReplacesTheShownOneAndRestartsItsTime) {
    toasts->postWarningMessage("first");
    eng->step(2.f);
    toasts->postWarningMessage("second");
    EXPECT_EQ(text(toasts->messageWarning.get()), "second");
    // By now 4.5 seconds have passed since "first" but only 2.5 since "second", so a timer that
    // was not restarted would have hidden the toast.
    eng->step(2.5f);
    EXPECT_TRUE(toasts->messageWarning->activeSelf());
    eng->step(0.6f);
    EXPECT_FALSE(toasts->messageWarning->activeSelf());
}

TEST_F(ToastManagerTest, KindsHaveTheirOwnSlots) {
    toasts->postWarningMessage("careful");
    eng->step(1.f);
    toasts->postSuccessMessage("done <color=green>ok</color>");  // the game's own tags stay
    EXPECT_EQ(text(toasts->successMessage.get()), "done <color=green>ok</color>");
    // The warning is now 3.1 seconds old and the success toast 2.1, so only the older one has run
    // out.
    eng->step(2.1f);
    EXPECT_FALSE(toasts->messageWarning->activeSelf());
    EXPECT_TRUE(toasts->successMessage->activeSelf());
}

TEST_F(ToastManagerTest, InfoButtonOnlyWithACallbackAndOnlyTheLatest) {
    int firstRuns = 0, secondRuns = 0;
    SmartButton* info = toasts->messageWarningInfoButton.get();
    toasts->postWarningMessage("with info", [&] { ++firstRuns; });
    EXPECT_TRUE(info->gameObject().activeSelf());
    info->button()->click();
    EXPECT_EQ(firstRuns, 1);

    // Posting without a callback must drop the old one as well as hide the button. If it only hid
    // the button, the forced click below would raise firstRuns to 2.
    toasts->postWarningMessage("without info");
    EXPECT_FALSE(info->gameObject().activeSelf());
    info->gameObject().setActive(true);  // even if it were clicked now
    info->button()->click();
    EXPECT_EQ(firstRuns, 1);

    toasts->postWarningMessage("other info", [&] { ++secondRuns; });
    info->button()->click();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(ToastManagerTest, ErrorToastOnlyOnDeveloperDevicesAndShownLiterally) {
    toasts->postErrorMessage("500 <route> 'x'");
    EXPECT_FALSE(toasts->messageError->activeSelf());

    eng->app().isEditor = true;
    toasts->postErrorMessage("500 <route> 'x'");
    EXPECT_TRUE(toasts->messageError->activeSelf());
    // Only the opening bracket is wrapped in noparse, which is enough to keep <route> from being
    // read as a tag. Success messages, by contrast, pass their tags through.
    EXPECT_EQ(text(toasts->messageError.get()), "500 <noparse><</noparse>route> 'x'");
}

TEST_F(ToastManagerTest, NoConnectionOverlayLeavesWhenNoRequestRuns) {
    toasts->enterNoConnectionMode();
    EXPECT_TRUE(toasts->noConnectionOverlay->activeSelf());
    eng->frame();  // no request layer here: nothing runs
    EXPECT_FALSE(toasts->noConnectionOverlay->activeSelf());
}

}  // namespace
