/*
 * Tests how the game gets a sign-in code from the platform's games service: use an existing
 * sign-in, else try silently, else ask the player. Each test drives thirdParty through a fake
 * service whose results are set beforehand, then checks the callback, the number of sign-in
 * attempts and the toast. The fake can also hold its answers back, which shows what happens when
 * they come late or after the wrapper is destroyed. The desktop version is tested on its own.
 */
#include "account/ThirdPartyServices.h"

#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "platform/DesktopGamesSignIn.h"

namespace {

class GamesSignIn : public LoginFixture {
protected:
    // The warning toast's text while it shows, else empty.
    std::string warningToast() const {
        engine::GameObject* toast = g->toastManager->messageWarning.get();
        if (!toast || !toast->activeInHierarchy()) return {};
        auto* label = toast->getComponentInChildren<engine::RichText>();
        return label ? label->text : std::string();
    }
    std::string toastFor(bool success) const {
        return lang->getText(success ? "googleorappleloginsuccessful" : "googleorappleloginunsuccessful",
                             {lang->getText("connectwithgoogle")});
    }
};

TEST_F(GamesSignIn, SignInTable) {
    struct Case {
        const char* what;
        bool alreadySignedIn, silent, interactive;
        std::optional<std::string> code;
        std::optional<std::string> want;
        int silentCalls, interactiveCalls;
        std::optional<bool> toast;  // which toast shows, if any
    };
    // The callback separates two failures: "fail" when both sign-ins were refused, and no value
    // when the player is signed in but the platform has no code. In the "both fail" row the fake
    // does hold "c4", so getting "fail" shows that it was not passed on.
    const Case cases[] = {
        {"already signed in", true, false, false, "c1", "c1", 0, 0, std::nullopt},
        {"silent sign-in", false, true, false, "c2", "c2", 1, 0, true},
        {"interactive after silent failed", false, false, true, "c3", "c3", 1, 1, true},
        {"both fail", false, false, false, "c4", "fail", 1, 1, false},
        {"signed in, platform gives no code", true, false, false, std::nullopt, std::nullopt, 0, 0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each row starts the call counters at zero.
        doubles->gamesSignIn = std::make_unique<platform::FakeGamesSignIn>();
        games().setSignedIn(c.alreadySignedIn);
        games().setSilentResult(c.silent);
        games().setInteractiveResult(c.interactive);
        games().setServerCode(c.code);
        // The wrapper lives through all rows and remembers an earlier sign-in, so its flag is set
        // back by hand, as is the toast below.
        thirdParty->isGoogleAuthenticated = c.alreadySignedIn;
        g->toastManager->messageWarning->setActive(false);

        int calls = 0;
        // "unset" tells a callback that never ran from one that ran without a code.
        std::optional<std::string> got = "unset";
        thirdParty->req3rdPartyToken([&](const std::optional<std::string>& code) {
            ++calls;
            got = code;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(games().silentCalls(), c.silentCalls);
        EXPECT_EQ(games().interactiveCalls(), c.interactiveCalls);
        EXPECT_EQ(thirdParty->is3rdPartyAuthenticated(), c.alreadySignedIn || c.silent || c.interactive);
        if (c.want && *c.want != "fail") {
            EXPECT_TRUE(games().allCodeRequestsForced());
        }
        EXPECT_EQ(warningToast(), c.toast ? toastFor(*c.toast) : std::string());
    }
}

// With answers held, each deliverHeld() releases the current one. The failed silent attempt starts
// the interactive one, whose answer is held in turn, so two deliveries are needed before the
// callback runs once.
TEST_F(GamesSignIn, AnswersArrivingLaterAreDeliveredOnceAndDroppedWhenTheWrapperIsGone) {
    games().holdAnswers(true);
    games().setSilentResult(false);
    games().setInteractiveResult(false);
    int calls = 0;
    thirdParty->req3rdPartyToken([&](const std::optional<std::string>&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(games().deliverHeld(), 1u);  // the silent sign-in failed: the interactive one starts
    EXPECT_EQ(games().deliverHeld(), 1u);  // the player cancelled it
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(warningToast(), toastFor(false));

    thirdParty->req3rdPartyToken([&](const std::optional<std::string>&) { ++calls; });
    eng->destroy(thirdParty);
    // The step lets the destruction take effect before the held answer is released; calls then
    // stays at 1.
    eng->step(0);
    games().deliverHeld();
    EXPECT_EQ(calls, 1);
}

// A missing name becomes an empty string, so callers have no optional to handle.
TEST_F(GamesSignIn, NicknameIsEmptyWithoutOne) {
    EXPECT_EQ(thirdParty->get3rdPartyNickname(), "");
    games().setSignedIn(true);
    games().setDisplayName("Kira");
    EXPECT_EQ(thirdParty->get3rdPartyNickname(), "Kira");
}

TEST(GamesSignInDesktop, SaysItIsNotSignedIn) {
    platform::DesktopGamesSignIn desktop;
    // These start without a value, so a callback that is never run fails the checks below: no
    // value is not equal to false. The code starts as "unset" for the same reason.
    std::optional<bool> silent, interactive;
    std::optional<std::string> code = "unset";
    desktop.signInSilently([&](bool ok) { silent = ok; });
    desktop.signInInteractively([&](bool ok) { interactive = ok; });
    desktop.requestServerSideAccess(true, [&](std::optional<std::string> c) { code = c; });
    EXPECT_EQ(silent, false);
    EXPECT_EQ(interactive, false);
    EXPECT_EQ(code, std::nullopt);
    EXPECT_EQ(desktop.displayName(), std::nullopt);
}

}  // namespace
