/*
 * Runs the account popup against a local main server: setting a password, linking a games account
 * and deleting the account. Each test calls a popup method, pumps frames until the answer has been
 * handled, then checks the popup, the server's record and the requests sent. Button states depend
 * on the fetched account record, so a change on the server has to be refetched before the popup
 * shows it. Secrets such as the password and the games code must stay out of the reports.
 */
#include "account/RegisterAccountPopup.h"

#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "account/GlobalMeManager.h"
#include "account/ThirdPartyServices.h"
#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/net/NetworkManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"

namespace {

using testserver::RouteScript;

class AccountPopup : public LoginFixture {
protected:
    // The order matters: the account must exist before a token is made for it, the token must be
    // set before the record can be fetched, and the record must be there when the popup opens.
    void SetUp() override {
        LoginFixture::SetUp();
        id = accounts->addAccount("Kira");
        net->setMainServerAuth(tokenFor(id));
        storeToken(tokenFor(id));
        refetch();
        popup = g->registerAccountPopup;
        popup->open();
    }
    // Blocks until the client holds the server's current record. A timeout ends only this helper,
    // and the test then goes on with the failure recorded.
    void refetch() {
        bool done = false;
        globalMe->refetchGlobalMe([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    void enter(const std::string& a, const std::string& b) {
        popup->registrationPassword->setText(a);
        popup->registrationPassword2->setText(b);
    }
    std::string error() const { return labelOf(popup->registrationError); }

    int64_t id = 0;
    RegisterAccountPopup* popup = nullptr;
};

TEST_F(AccountPopup, ShowingItHidesDeleteAndTheSecondPlatform) {
    EXPECT_TRUE(shown(&popup->gameObject()));
    EXPECT_FALSE(shown(&popup->deleteAccountButton->gameObject()));
    EXPECT_FALSE(shown(&popup->iosRegisterButton->gameObject()));
    EXPECT_TRUE(clickable(popup->androidRegisterButton));
    EXPECT_FALSE(popup->registerPasswordExplanation->taggedText);

    // The flags are changed on the server only, so the client needs a refetch, and the popup is
    // reopened to be set up from the new record.
    accounts->patchRecord(id, {{"passwordFlag", true}, {"googleFlag", true}});
    refetch();
    popup->close();
    popup->open();
    EXPECT_EQ(popup->registerPasswordExplanation->taggedText, "§passwordisset§");
    EXPECT_FALSE(clickable(popup->androidRegisterButton));
}

TEST_F(AccountPopup, PasswordsTooShortOrDifferentAreRefusedWithoutARequest) {
    // Seven characters miss the minimum of 8. The next pair has eight each and differs in the last
    // one, so it passes the length check and reaches the comparison.
    enter("1234567", "1234567");
    popup->submitPasswordRegistration();
    EXPECT_EQ(error(), text("minimumtextlength", 8));
    enter("12345678", "12345679");
    popup->submitPasswordRegistration();
    EXPECT_EQ(error(), text("passwords-dont-match"));
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("registerPassword"), 0u);
}

TEST_F(AccountPopup, PasswordIsSetRecordRefetchedAndPopupClosed) {
    enter("correct horse", "correct horse");
    popup->submitPasswordRegistration();
    ASSERT_TRUE(pumpUntil([&] { return !shown(&popup->gameObject()); }));
    EXPECT_TRUE(accounts->passwordMatches(id, "correct horse"));
    EXPECT_EQ(servers->mainServer().requests("registerPassword").back().body, R"({"Item1":"correct horse"})");
    // The popup closing does not prove that the new record has arrived, so the flag is awaited
    // separately.
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->passwordFlag; }));
    engine::GameObject* toast = g->toastManager->successMessage.get();
    ASSERT_TRUE(shown(toast));
    EXPECT_EQ(toast->getComponentInChildren<engine::RichText>()->text, text("password-set-success"));
    // Searching for one word of the password also catches a report that holds only part of it.
    for (const auto& m : reportMessages()) EXPECT_EQ(m.find("horse"), std::string::npos) << m;
}

// Neither answer may close the popup: code 0 shows an error in it, code 5 is reported with its
// number.
TEST_F(AccountPopup, PasswordAnswersZeroAndUnknown) {
    servers->mainServer().script("registerPassword",
                                 RouteScript::answer(200, R"({"result_code": 0})").count(1));
    enter("correct horse", "correct horse");
    popup->submitPasswordRegistration();
    ASSERT_TRUE(pumpUntil([&] { return error() == "Unknown Error!"; }));
    EXPECT_TRUE(shown(&popup->gameObject()));

    servers->mainServer().script("registerPassword",
                                 RouteScript::answer(200, R"({"result_code": 5})").count(1));
    // The passwords are not entered again, so this relies on the fields keeping their text after
    // the first error.
    popup->submitPasswordRegistration();
    ASSERT_TRUE(pumpUntil(
        [&] { return reportsContaining("WARNING!!! open/registerPassword route result: 5") == 1; }));
    EXPECT_TRUE(shown(&popup->gameObject()));
}

class AccountPopupLink : public AccountPopup {
protected:
    // The client sends only the code "code-1"; the server turns it into "games-1", the id that is
    // linked to an account.
    void SetUp() override {
        AccountPopup::SetUp();
        games().setSignedIn(true);
        thirdParty->isGoogleAuthenticated = true;
        games().setServerCode("code-1");
        accounts->addGamesCode("code-1", "games-1");
    }
    engine::GameObject* loading() const { return net->longOperationLoadingScreen; }
};

TEST_F(AccountPopupLink, GamesAccountLinkedElsewhereKeepsTheErrorAndTheButton) {
    const int64_t other = accounts->addAccount("Other");
    accounts->linkGamesAccount(other, "games-1");
    // Holding the sign-in service's answer freezes the operation midway, so the disabled button
    // and the loading screen can be checked before the answer is delivered.
    games().holdAnswers(true);
    popup->register3rdParty();
    EXPECT_FALSE(clickable(popup->androidRegisterButton));
    EXPECT_TRUE(shown(loading()));
    games().holdAnswers(false);
    games().deliverHeld();
    ASSERT_TRUE(pumpUntil([&] { return !error().empty(); }));
    EXPECT_EQ(error(), "Another account is linked to this Google Play Account!");
    EXPECT_TRUE(clickable(popup->androidRegisterButton));
    EXPECT_FALSE(shown(loading()));
    EXPECT_TRUE(shown(&popup->gameObject()));
    EXPECT_EQ(servers->mainServer().requests("registerGooglePlayID").back().body, R"({"Item1":"code-1"})");
    for (const auto& m : reportMessages()) EXPECT_EQ(m.find("code-1"), std::string::npos) << m;
}

TEST_F(AccountPopupLink, LinkedAccountClosesThePopupAndTheButtonStaysOff) {
    popup->register3rdParty();
    ASSERT_TRUE(pumpUntil([&] { return !shown(&popup->gameObject()); }));
    EXPECT_EQ(accounts->linkedGamesAccount(id), "games-1");
    // Without this wait the popup could reopen with the old record, whose unset googleFlag would
    // enable the button again.
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->googleFlag; }));
    popup->open();
    EXPECT_FALSE(clickable(popup->androidRegisterButton));
    EXPECT_FALSE(shown(loading()));
}

// The loading screen is already gone when the call returns, with no frame in between. The button
// stays disabled until the popup is reopened, and no link request is sent.
TEST_F(AccountPopupLink, FailedSignInOnlyHidesTheLoadingScreen) {
    thirdParty->isGoogleAuthenticated = false;
    games().setSignedIn(false);
    popup->register3rdParty();
    EXPECT_FALSE(shown(loading()));
    EXPECT_FALSE(clickable(popup->androidRegisterButton));
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("registerGooglePlayID"), 0u);
    popup->close();
    popup->open();
    EXPECT_TRUE(clickable(popup->androidRegisterButton));
}

TEST_F(AccountPopup, DeleteAsksFirstThenForgetsTheTokenAndStartsOver) {
    // An empty scene under this name lets the restart be observed without building the real start
    // scene.
    eng->registerScene("AppStartScene", [](engine::Engine&) {});
    popup->deleteAccount();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
    // Calling onFinish directly stands for the player's answer. Declining sends nothing and keeps
    // the stored token; accepting removes the token and the server's record and goes back to the
    // start scene.
    g->confirmPopUp->onFinish(false);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("deleteAccount"), 0u);
    EXPECT_TRUE(storedToken());

    popup->deleteAccount();
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(reachScene("AppStartScene"));
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(shown(&popup->gameObject()));
    EXPECT_FALSE(accounts->record(id));
}

}  // namespace
