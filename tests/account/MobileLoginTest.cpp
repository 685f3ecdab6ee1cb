/*
 * Runs the login against the test servers, from the stored token or the sign-in screen to the
 * scene it leads to. LoginChain starts with a stored token, LoginProfile starts without one and so
 * begins each test on profile creation, and LoginGates covers the invoice and ban screens that can
 * hold the chain. A test first arranges accounts, worlds and scripted answers, then starts the
 * login or clicks, pumps frames until a scene or screen appears, and last checks the requests
 * sent, the stored settings and the labels. Checks made without pumping rely on the effect
 * happening within the call itself.
 */
#include "account/MobileLogin.h"

#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "account/BannedScreen.h"
#include "account/GlobalMeManager.h"
#include "account/OpenInvoices.h"
#include "account/ThirdPartyServices.h"
#include "account/AS.h"
#include "core/net/NetworkManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutCheck.h"
#include "platform/FakeCrashReporter.h"

namespace {

using testserver::RouteScript;

class LoginChain : public LoginFixture {
protected:
    // An account that has played the first campaign level, with a token as a login would have stored it.
    int64_t returningPlayer() {
        const int64_t id = accounts->addAccount("Kira");
        // The first entry decides the route: above 0 the login may join a world or open the world
        // list, while 0 sends the player to the campaign. Calling this again in a loop stores the
        // token of the newest account.
        accounts->patchRecord(id, {{"campaignProgress", {3, 2, 0}}});
        storeToken(tokenFor(id));
        return id;
    }
    size_t asked(const std::string& route) const { return servers->mainServer().requestCount(route); }
    nlohmann::json lastBody(const std::string& route) const {
        auto rs = servers->mainServer().requests(route);
        // No request gives a null value and an unreadable body a discarded one, so the comparison
        // in the test fails and nothing throws.
        return rs.empty() ? nlohmann::json() : nlohmann::json::parse(rs.back().body, nullptr, false);
    }
};

TEST_F(LoginChain, RenewedTokenJoinsTheLastWorldDirectly) {
    const int64_t id = returningPlayer();
    // Read before the start because the renewal overwrites the stored token, and the header check
    // at the end needs the old one.
    const std::string stored = *storedToken();
    accounts->addWorld(openWorld(12));
    // Join status 1 is what lets the login enter world 12 directly; with free places but no such
    // status it ends in the world list.
    accounts->setJoinStatus(id, 12, 1);
    setLastWorld(12);

    startMobileLogin();
    EXPECT_TRUE(shown(login->loggingInParent));
    ASSERT_TRUE(reachScene("GameLoadingScene"));

    EXPECT_EQ(globalMe->getMyPlayerId(), id);
    ASSERT_TRUE(net->getCurrentGameServerInstance());
    EXPECT_EQ(net->getCurrentGameServerInstance()->id, 12);
    EXPECT_EQ(lastBody("joinServer"), nlohmann::json({{"Item1", 12}}));
    EXPECT_EQ(lastWorld(), 12);  // a renewal keeps the last world
    ASSERT_TRUE(storedToken());
    EXPECT_EQ(accounts->verifyToken(*storedToken()), id);
    // The renewal went out with the stored token; everything after it with the renewed one.
    auto renewal = servers->mainServer().requests("refreshJWT");
    ASSERT_EQ(renewal.size(), 1u);
    EXPECT_EQ(renewal[0].header("Authorization"), "Bearer " + stored);
    EXPECT_EQ(servers->mainServer().requests("joinServer").back().header("Authorization"),
              "Bearer " + *storedToken());
    EXPECT_EQ(doubles->doubles().crashReporter.userId(), std::to_string(id));
}

// Each case breaks the direct join in another way, and all must end alike: the world list opens
// and the last world reads -1, so the next start does not try the same world again.
TEST_F(LoginChain, DirectJoinThatFailsForgetsTheWorldAndOpensTheWorldList) {
    struct Case {
        const char* what;
        std::function<void(int64_t id)> arrange;
    };
    const Case cases[] = {
        {"unknown world, 404", [](int64_t) {}},
        {"not joined and full",
         [&](int64_t) {
             auto w = openWorld(12);
             w["freeSpawnPlaces"] = 0;
             accounts->addWorld(w);
         }},
        {"not joined, free places", [&](int64_t) { accounts->addWorld(openWorld(12)); }},
        {"joined, in maintenance",
         [&](int64_t id) {
             // The player has joined this world, so the state 5 in place of 3 is the sole reason
             // for the refusal.
             auto w = openWorld(12);
             w["serverState"] = 5;
             accounts->addWorld(w);
             accounts->setJoinStatus(id, 12, 1);
         }},
        {"server error",
         [&](int64_t) {
             // The script is used up after one answer, so later cases meet the server's own
             // behaviour again.
             servers->mainServer().script("joinServer", RouteScript::answer(500, "down").count(1));
         }},
        {"malformed answer",
         [&](int64_t) {
             // The status is fine here, so the failure has to be noticed from the content of the
             // answer.
             servers->mainServer().script("joinServer", RouteScript::answer(200, "{}").count(1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves the start scene of the previous case. startMobileLogin then loads a fresh one, so
        // the reachScene below cannot be satisfied by the scene loaded here.
        eng->loadScene("ServerSelectScene");
        eng->step(0);
        // Worlds stay on the server between cases; the first case needs 12 to be unknown and the
        // others add it with their own fields.
        accounts->removeWorld(12);
        const int64_t id = returningPlayer();
        c.arrange(id);
        setLastWorld(12);
        startMobileLogin();
        ASSERT_TRUE(reachScene("ServerSelectScene"));
        EXPECT_EQ(lastWorld(), -1);
    }
}

// Everything a direct join needs is arranged, so the untouched campaign progress is what turns the
// login away from world 12.
TEST_F(LoginChain, NewPlayerGoesToTheCampaignWhateverTheLastWorld) {
    const int64_t id = accounts->addAccount("Nova");  // campaign progress [0, ...]
    storeToken(tokenFor(id));
    accounts->addWorld(openWorld(12));
    accounts->setJoinStatus(id, 12, 1);
    setLastWorld(12);

    startMobileLogin();
    ASSERT_TRUE(reachScene("CampaignScene"));
    EXPECT_EQ(asked("joinServer"), 0u);
    EXPECT_EQ(asked("startSingleplayer"), 1u);
    ASSERT_TRUE(net->getCurrentGameServerInstance());
    // The current instance is the one startSingleplayer led to: it carries the world server's port
    // although joinServer was not asked.
    EXPECT_EQ(net->getCurrentGameServerInstance()->port, servers->worldServer().port());
    EXPECT_TRUE(net->getChatBearerToken());
}

TEST_F(LoginChain, PlayerWithoutALastWorldGoesToTheWorldList) {
    returningPlayer();
    startMobileLogin();
    ASSERT_TRUE(reachScene("ServerSelectScene"));
    EXPECT_EQ(asked("joinServer"), 0u);
    // getSettings comes after the invoice and ban gates, so one request shows that the chain
    // passed them once.
    EXPECT_EQ(asked("getSettings"), 1u);
}

TEST_F(LoginChain, RefusedRenewalDropsTheTokenAndOpensProfileCreation) {
    // These two statuses mean the server refuses the token itself, so keeping it would be
    // pointless. Other failures, such as the 503 in the next test, leave it stored.
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        // Needed in each round, because the refusal in the round before has removed the stored
        // token.
        returningPlayer();
        servers->mainServer().script("refreshJWT", RouteScript::answer(status, "refused").count(1));
        startMobileLogin();
        ASSERT_TRUE(pumpUntil([&] { return shown(login->createProfileParent); }));
        EXPECT_FALSE(storedToken());
        EXPECT_FALSE(shown(login->loggingInParent));
    }
}

TEST_F(LoginChain, RenewalThatFailsOtherwiseKeepsTheTokenAndTriesAgain) {
    returningPlayer();
    const std::string stored = *storedToken();
    servers->mainServer().script("refreshJWT", RouteScript::answer(503, "busy").count(1));
    startMobileLogin();
    // Waits for the answer and not just the request, so the checks below see the state after the
    // failure was handled.
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "refreshJWT", 1));
    EXPECT_EQ(storedToken(), stored);
    EXPECT_FALSE(shown(login->createProfileParent));
    EXPECT_TRUE(shown(login->loggingInParent));
    // Still one request: the retry waits for its delay and does not follow the failure at once.
    EXPECT_EQ(asked("refreshJWT"), 1u);

    // Passes the whole delay in one frame, with no real waiting. The scripted 503 is used up, so
    // the second renewal succeeds and the chain goes on.
    eng->step(MobileLogin::renewalRetrySeconds);
    ASSERT_TRUE(reachScene("ServerSelectScene"));
    EXPECT_EQ(asked("refreshJWT"), 2u);
}

TEST_F(LoginChain, UnreadableTokensCountAsNone) {
    // A stored token whose claims do not read is dropped without asking the server.
    storeToken("not.a-token");
    startMobileLogin();
    // Checked without pumping, because the decision falls within the frames of startMobileLogin
    // and there is no answer to wait for.
    EXPECT_TRUE(shown(login->createProfileParent));
    EXPECT_FALSE(storedToken());
    EXPECT_EQ(asked("refreshJWT"), 0u);
}

TEST_F(LoginChain, GarbledRenewalAnswersKeepTheTokenAndTryAgain) {
    // One account serves all cases: each ends with a successful retry, which leaves a valid token
    // for the next.
    returningPlayer();
    struct Case {
        const char* what;
        RouteScript script;
    };
    // None of these answers says that the token is refused, so none may cost the player the login.
    // The invalid UTF-8 case has the lead byte C3 followed by 28, which is no continuation byte;
    // the oversized token has 2 << 20 = 2,097,152 characters.
    const Case cases[] = {
        {"empty", RouteScript::answer(200, "")},
        {"null", RouteScript::answer(200, "null")},
        {"cut", RouteScript::truncated(30)},
        {"wrong types", RouteScript::answer(200, R"({"Item1": {"access_token": 5}})")},
        {"a token that does not read", RouteScript::answer(200, R"({"Item1": {"access_token": "garbage"}})")},
        {"invalid UTF-8", RouteScript::answer(200, "{\"Item1\": {\"access_token\": \"\xC3\x28\"}}")},
        {"oversized",
         RouteScript::answer(200, R"({"Item1": {"access_token": ")" + std::string(2 << 20, 'e') + R"("}})")},
        {"server error", RouteScript::answer(500, "down")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eng->loadScene("ServerSelectScene");
        eng->step(0);
        // Starts the count anew, so that each case sees one request before the delay and two after
        // it.
        servers->mainServer().clearRequests();
        // Read again in each round, because the retry of the previous case has replaced the token.
        const std::string stored = *storedToken();
        // The table is const and count changes the script, so a copy is limited to one answer.
        RouteScript once = c.script;
        servers->mainServer().script("refreshJWT", once.count(1));
        startMobileLogin();
        ASSERT_TRUE(waitForAnswers(servers->mainServer(), "refreshJWT", 1));
        EXPECT_EQ(storedToken(), stored);
        EXPECT_FALSE(shown(login->createProfileParent));
        EXPECT_TRUE(shown(login->loggingInParent));

        eng->step(MobileLogin::renewalRetrySeconds);
        ASSERT_TRUE(reachScene("ServerSelectScene"));
        EXPECT_EQ(asked("refreshJWT"), 2u);
        ASSERT_TRUE(storedToken());
        EXPECT_TRUE(accounts->verifyToken(*storedToken()));
    }
}

// The name is trimmed at both ends before it is judged, and the trimmed form is returned even when
// it is refused. Length is counted in characters, not bytes: \"äöü\" has 6 bytes in UTF-8 but 3
// characters and passes, while \"äö\" has 4 bytes but 2 characters and fails. A single inner space
// is allowed and counts, so \"a b\" reaches 3; two in a row are refused.
TEST(LoginNameCheck, Table) {
    struct Case {
        const char* typed;
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"ab", "ab", "minimumtextlength"},
        {"  ab  ", "ab", "minimumtextlength"},
        {"abc", "abc", nullptr},
        {" abc\t", "abc", nullptr},
        {"Kira Nova", "Kira Nova", nullptr},
        {"Kira  Nova", "Kira  Nova", "naming-restrictions"},
        {"a b", "a b", nullptr},
        {"äöü", "äöü", nullptr},
        {"äö", "äö", "minimumtextlength"},
        {"   ", "", "minimumtextlength"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto check = MobileLogin::checkName(c.typed);
        EXPECT_EQ(check.name, c.name);
        // Compares the contents of the keys, and treats two null pointers as equal, which is how
        // the table marks an accepted name.
        EXPECT_STREQ(check.errorKey, c.error);
    }
}

class LoginProfile : public LoginChain {
protected:
    void SetUp() override {
        LoginChain::SetUp();
        startMobileLogin();
        // The data folder is new and holds no token, so profile creation shows right after the
        // start, without any request.
        ASSERT_TRUE(shown(login->createProfileParent));
    }
    void submit(const std::string& name) {
        // Typed as given; trimming is left to the click, so tests can pass names with outer
        // spaces.
        login->usernameInput->setText(name);
        ASSERT_TRUE(click(login->createProfileButton));
    }
};

TEST_F(LoginProfile, RefusedNamesShowTheirMessageAndSendNothing) {
    submit("  ab ");
    // The trimmed name is written back into the field, so the player sees what was judged.
    EXPECT_EQ(login->usernameInput->text(), "ab");
    ASSERT_TRUE(shown(login->usernameError));
    EXPECT_EQ(labelOf(login->usernameError), text("minimumtextlength", 3));
    // Comparing with text() alone would also pass if both still held an unfilled placeholder;
    // finding the 3 proves that the number was put in.
    EXPECT_NE(labelOf(login->usernameError).find('3'), std::string::npos);

    submit("Kira  Nova");
    EXPECT_EQ(labelOf(login->usernameError), text("naming-restrictions"));
    EXPECT_TRUE(clickable(login->createProfileButton));
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(asked("open/register"), 0u);
}

TEST_F(LoginProfile, RegistersWithTheBodyTheServerRecordsAndEndsInTheCampaign) {
    // Set so that the last check has something to see: without it, -1 would not show that the
    // login cleared the world.
    setLastWorld(12);
    ASSERT_TRUE(click(login->invitedByFriendButton));
    EXPECT_TRUE(shown(login->invitedByFriendInput));
    EXPECT_FALSE(shown(&login->invitedByFriendButton->gameObject()));
    // The inviter must exist before the submit, or the registration ends with the unknown inviter
    // error.
    const int64_t inviter = accounts->addAccount("Mentor");
    login->inviterUsernameInput->setText("Mentor");
    const std::string screen = engine::SceneSnapshot::capture(*eng);
    EXPECT_NE(screen.find("CreateProfileButton | button clickable"), std::string::npos) << screen;
    EXPECT_NE(screen.find("InviterUsernameInput | input \"Mentor\""), std::string::npos) << screen;
    submit(" Kira Nova ");
    // Checked before any frame runs: the button goes off within the click, so a second tap cannot
    // send a second registration.
    EXPECT_FALSE(clickable(login->createProfileButton));
    ASSERT_TRUE(reachScene("CampaignScene"));

    const auto body = lastBody("open/register");
    // The test does not choose the picture, so its index is taken from the body and checked
    // against the five sprites, 0 to 4. The default -1 makes an absent index fail that range.
    const int32_t picture = body.value("Item4", -1);
    // Comparing the whole body also proves that no Item1 or Item2 is sent without a games sign-in.
    EXPECT_EQ(body, nlohmann::json(
                        {{"Item3", "Kira Nova"}, {"Item4", picture}, {"Item5", "en"}, {"Item6", "Mentor"}}));
    EXPECT_GE(picture, 0);
    EXPECT_LE(picture, 4);
    auto id = accounts->findAccount("Kira Nova");
    ASSERT_TRUE(id);
    EXPECT_EQ(accounts->record(*id)->at("profilePic"), picture);
    EXPECT_EQ(accounts->record(inviter)->at("inviteAmount"), 1);
    EXPECT_EQ(accounts->verifyToken(*storedToken()), *id);
    EXPECT_EQ(globalMe->getMyPlayerId(), *id);
    EXPECT_EQ(lastWorld(), -1);  // a fresh login forgets the last world
}

TEST_F(LoginProfile, RegistrationAnswersTwoAndThreeShowTheirErrors) {
    accounts->addAccount("Taken");
    // Differs from the existing name in case alone, so the answer shows that the server ignores
    // case when it looks for a taken name.
    submit("taken");
    ASSERT_TRUE(pumpUntil([&] { return shown(login->usernameError); }));
    EXPECT_EQ(labelOf(login->usernameError), text("username-taken-error"));
    EXPECT_TRUE(clickable(login->createProfileButton));

    ASSERT_TRUE(click(login->invitedByFriendButton));
    login->inviterUsernameInput->setText("Nobody");
    submit("Fresh");
    ASSERT_TRUE(pumpUntil([&] { return shown(login->inviteUsernameError); }));
    EXPECT_EQ(labelOf(login->inviteUsernameError), text("username-not-existing-error"));
    // The name error of the first attempt has to go when the second one fails for another reason.
    EXPECT_FALSE(shown(login->usernameError));
    EXPECT_TRUE(clickable(login->createProfileButton));
}

// Each unexpected answer must leave one report and a usable screen; a button left disabled would
// lock the player out until a restart.
TEST_F(LoginProfile, UnknownResultCodesAreReportedAndGiveTheButtonsBack) {
    servers->mainServer().script("open/register", RouteScript::answer(200, R"({"result_code": 7})").count(1));
    submit("Kira");
    ASSERT_TRUE(
        pumpUntil([&] { return reportsContaining("WARNING!!! open/register route result: 7") == 1; }));
    EXPECT_TRUE(clickable(login->createProfileButton));

    servers->mainServer().script("open/register", RouteScript::malformed().count(1));
    submit("Kira");
    ASSERT_TRUE(
        pumpUntil([&] { return reportsContaining("open/register: the answer is not a JSON object") == 1; }));
    EXPECT_TRUE(clickable(login->createProfileButton));

    // The silent sign-in yields a code, which takes the click as far as open/login, where the
    // unknown result waits.
    games().setSilentResult(true);
    games().setServerCode("code-1");
    accounts->addGamesCode("code-1", "games-1");
    servers->mainServer().script("open/login", RouteScript::answer(200, R"({"result_code": 9})").count(1));
    ASSERT_TRUE(click(login->googleLoginButton));
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("LOGIN 3rd Party - 9") == 1; }));
    EXPECT_TRUE(clickable(login->googleLoginButton));
    EXPECT_TRUE(clickable(login->createProfileButton));
    EXPECT_EQ(eng->activeSceneName(), "AppStartScene");
}

TEST_F(LoginProfile, RegistrationSendsAGamesCodeOnlyWhenThereIsOne) {
    struct Case {
        const char* what;
        std::optional<std::string> code;
        bool sent;
    };
    const Case cases[] = {
        {"code", "code-7", true},
        {"platform said fail", "fail", false},
        {"no code", std::nullopt, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        thirdParty->isGoogleAuthenticated = true;
        games().setSignedIn(true);
        games().setServerCode(c.code);
        // The server knows the code \"fail\" as well, so its absence from the body is the client's
        // decision and not a refusal by the server.
        if (c.code) accounts->addGamesCode(*c.code, "games-" + std::to_string(n));
        // Result 2 is the taken name, which keeps the player on this screen so that the next case
        // can submit again.
        servers->mainServer().script("open/register",
                                     RouteScript::answer(200, R"({"result_code": 2})").count(1));
        // Taken before the submit, so the wait ends with this round's request and lastBody cannot
        // return the body of the round before.
        const size_t before = asked("open/register");
        submit("Player" + std::to_string(n++));
        ASSERT_TRUE(
            servers->mainServer().waitForRequests("open/register", before + 1, std::chrono::seconds(5)));
        const auto body = lastBody("open/register");
        EXPECT_EQ(body.contains("Item1"), c.sent);
        if (c.sent) {
            EXPECT_EQ(body["Item1"], *c.code);
        }
        EXPECT_FALSE(body.contains("Item2"));
        // The button comes back once the answer is handled; the next submit needs it clickable.
        ASSERT_TRUE(pumpUntil([&] { return clickable(login->createProfileButton); }));
    }
}

TEST_F(LoginProfile, GamesAccountWithoutProfileFillsTheNameWithItsFirst16Characters) {
    games().setSilentResult(true);
    games().setServerCode("code-1");
    games().setDisplayName("Abcdefghijklmnopqrst");  // 20 characters
    // The code leads to a games account that no player is linked to, so open/login finds no
    // profile and the player stays here to create one.
    accounts->addGamesCode("code-1", "games-1");
    ASSERT_TRUE(click(login->googleLoginButton));
    EXPECT_FALSE(clickable(login->createProfileButton));
    // The button went off with the click, so its return marks the handled answer and the name can
    // be read.
    ASSERT_TRUE(pumpUntil([&] { return clickable(login->createProfileButton); }));
    EXPECT_EQ(login->usernameInput->text(), "Abcdefghijklmnop");
    EXPECT_EQ(lastBody("open/login"), nlohmann::json({{"Item1", "code-1"}}));

    // Submitting the profile now registers it with the code: the games account is linked.
    setLastWorld(12);
    // Clicked directly and not through submit, which would overwrite the name that was filled in.
    ASSERT_TRUE(click(login->createProfileButton));
    ASSERT_TRUE(reachScene("CampaignScene"));
    EXPECT_EQ(lastBody("open/register")["Item1"], "code-1");
    auto id = accounts->findAccount("Abcdefghijklmnop");
    ASSERT_TRUE(id);
    EXPECT_EQ(accounts->linkedGamesAccount(*id), "games-1");
}

TEST_F(LoginProfile, GamesLoginOfAKnownAccountForgetsTheLastWorld) {
    const int64_t id = accounts->addAccount("Kira");
    // Progress above 0 keeps the campaign out of the way. World 12 is joined and would be entered
    // directly, so reaching the world list shows that this login forgot it.
    accounts->patchRecord(id, {{"campaignProgress", {1}}});
    accounts->linkGamesAccount(id, "games-9");
    accounts->addGamesCode("code-9", "games-9");
    accounts->addWorld(openWorld(12));
    accounts->setJoinStatus(id, 12, 1);
    setLastWorld(12);
    // The silent attempt fails and the interactive one succeeds, which covers the fallback; the
    // tests above end at the silent step.
    games().setSilentResult(false);
    games().setInteractiveResult(true);
    games().setServerCode("code-9");
    ASSERT_TRUE(click(login->googleLoginButton));
    ASSERT_TRUE(reachScene("ServerSelectScene"));
    EXPECT_EQ(lastWorld(), -1);
    EXPECT_EQ(asked("joinServer"), 0u);
    EXPECT_EQ(globalMe->getMyPlayerId(), id);
}

TEST_F(LoginProfile, FailedGamesSignInGivesTheButtonsBack) {
    games().setSilentResult(false);
    games().setInteractiveResult(false);
    ASSERT_TRUE(click(login->googleLoginButton));
    // No frames are pumped, so the buttons have to be back by the time the click returns.
    EXPECT_TRUE(clickable(login->googleLoginButton));
    EXPECT_TRUE(clickable(login->createProfileButton));
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(asked("open/login"), 0u);
}

TEST_F(LoginProfile, PasswordLogin) {
    const int64_t id = accounts->addAccount("Kira", "correct horse");
    accounts->patchRecord(id, {{"campaignProgress", {2}}});
    accounts->addWorld(openWorld(12));
    accounts->setJoinStatus(id, 12, 1);
    setLastWorld(12);
    login->openEmailLoginPopup();
    ASSERT_TRUE(shown(login->passwordLoginPopup));
    EXPECT_FALSE(shown(login->passwordLoginError));

    login->loginUsernameInput->setText("Kira");
    login->loginPasswordInput->setText("wrong horse");
    // Called directly, so the test depends on the two input fields and not on the popup's button.
    login->getJWTbyPassword();
    ASSERT_TRUE(pumpUntil([&] { return shown(login->passwordLoginError); }));
    EXPECT_EQ(lastBody("open/login"), nlohmann::json({{"Item3", "Kira"}, {"Item4", "wrong horse"}}));

    // The name stays in its field after the failed attempt, so correcting the password is enough
    // for another try.
    login->loginPasswordInput->setText("correct horse");
    login->getJWTbyPassword();
    ASSERT_TRUE(reachScene("ServerSelectScene"));
    EXPECT_EQ(lastWorld(), -1);
    EXPECT_EQ(globalMe->getMyPlayerId(), id);
    // The password is in no report and not on screen.
    for (const auto& m : reportMessages()) EXPECT_EQ(m.find("horse"), std::string::npos) << m;
}

TEST_F(LoginProfile, SecretsStayOutOfReportsAndToasts) {
    const int64_t id = accounts->addAccount("Kira", "s3cret-pass");
    // The two scripts are used in turn: the first attempt gets the 500, the second the unknown
    // result 4. This takes the password through both kinds of report.
    servers->mainServer().script("open/login", RouteScript::answer(500, "broken").count(1));
    servers->mainServer().script("open/login", RouteScript::answer(200, R"({"result_code": 4})").count(1));
    login->loginUsernameInput->setText("Kira");
    login->loginPasswordInput->setText("s3cret-pass");
    login->getJWTbyPassword();
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("<open/login>") >= 1; }));
    login->getJWTbyPassword();
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("open/loginPassword route result: 4") == 1; }));
    const std::string token = tokenFor(id);
    for (const auto& m : reportMessages()) {
        EXPECT_EQ(m.find("s3cret"), std::string::npos) << m;
        // Looks for the first 20 characters, so a report that quotes a shortened token is caught
        // too.
        EXPECT_EQ(m.find(token.substr(0, 20)), std::string::npos) << m;
    }
    for (const auto& m : notices->errors) EXPECT_EQ(m.find("s3cret"), std::string::npos) << m;
}

TEST_F(LoginProfile, PasswordPopupFromTheWorldListCancelsBackIntoTheLogin) {
    eng->loadScene("ServerSelectScene");
    eng->step(0);
    // Set after the scene change and before the start, because the activated login chooses its
    // first screen by this flag.
    MobileLogin::enteredFromServerSelectScene = true;
    startMobileLogin();
    EXPECT_TRUE(shown(login->passwordLoginPopup));
    EXPECT_FALSE(shown(login->createProfileParent));
    login->btn_cancelEmailLogin();
    // Cancelling clears the flag; left set, it would open the password popup again at the next
    // start.
    EXPECT_FALSE(MobileLogin::enteredFromServerSelectScene);
    EXPECT_FALSE(shown(login->passwordLoginPopup));
    EXPECT_TRUE(shown(login->createProfileParent));
}

TEST_F(LoginProfile, PickersWrapAround) {
    ASSERT_TRUE(login->profilePicRotator);
    login->profilePicRotator->setAct(0);
    // True steps backwards, so from index 0 it wraps to 4, the last of five; false then steps
    // forward from 4 to 0.
    login->swapProfilePicture(true);
    EXPECT_EQ(login->profilePicRotator->getAct(), 4);
    EXPECT_EQ(login->profilePic->spriteName, "pic4");
    login->swapProfilePicture(false);
    EXPECT_EQ(login->profilePic->spriteName, "pic0");

    ASSERT_TRUE(login->languageRotator);
    const int32_t before = login->languageRotator->getAct();
    login->rotateLanguage();
    // The starting language is not fixed here, so the test asks just for a change and for a label
    // that matches the new one.
    EXPECT_NE(lang->getActiveLangId(), before);
    EXPECT_EQ(labelOf(login->selectedLanguage), lang->getActiveLang().name);
    EXPECT_FALSE(shown(&login->appleLoginButton->gameObject()));
    EXPECT_TRUE(shown(&login->googleLoginButton->gameObject()));
}

// The profile creation and the password sign-in over it, at a phone's and a wide phone's size: no
// control off screen or too small for a finger, nothing overlapping, no text cut off.
TEST_F(LoginProfile, SignInScreensPassTheLayoutCheckAtBothSizes) {
    const auto expectLaidOut = [this] {
        for (const auto& [w, h] : {std::pair{1280, 720}, {2400, 1080}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const auto findings = engine::LayoutCheck::run(*eng, w, h);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    };
    {
        SCOPED_TRACE("profile creation");
        expectLaidOut();
    }
    login->openEmailLoginPopup();
    ASSERT_TRUE(shown(login->passwordLoginPopup));
    SCOPED_TRACE("password sign-in");
    expectLaidOut();
}

class LoginGates : public LoginChain {};

TEST_F(LoginGates, BanEndsAtItsMillisecond) {
    // Both cases are measured from one reading of the engine clock. A ban until exactly `now` is
    // over and the login goes through; one until now + 1 still holds, so the two sit on either
    // side of the limit.
    const int64_t now = eng->nowMs();
    {
        const int64_t id = returningPlayer();
        accounts->patchRecord(id, {{"bannedUntil", now}, {"banReason", "spam"}});
        startMobileLogin();
        ASSERT_TRUE(reachScene("ServerSelectScene"));
    }
    {
        const int64_t id = returningPlayer();
        accounts->patchRecord(id, {{"bannedUntil", now + 1}, {"banReason", "<color=red>spam</color>"}});
        // The first case has already asked for the settings, so the check compares with this count
        // and not with zero.
        const size_t settingsBefore = asked("getSettings");
        startMobileLogin();
        ASSERT_TRUE(pumpUntil([&] { return shown(&as->bannedScreen->gameObject()); }));
        settle();  // shows the chain stops: a next scene or request would come within this
        EXPECT_EQ(eng->activeSceneName(), "AppStartScene");
        EXPECT_EQ(asked("getSettings"), settingsBefore);
        EXPECT_EQ(labelOf(as->bannedScreen->banTime), BannedScreen::banTimeText(now + 1, 0));
        // The literal pins the wording and the format; the line above uses the same function as
        // the expectation and would accept any format.
        EXPECT_EQ(labelOf(as->bannedScreen->banTime), "Banned until: 2026-01-01 01");
        const std::string reason = labelOf(as->bannedScreen->banReason);
        // Searching backwards from position 0 can match at the start alone, so 0 means that the
        // label begins with this prefix.
        EXPECT_EQ(reason.rfind("Reason: ", 0), 0u);
        EXPECT_EQ(reason.find("<color"), std::string::npos) << reason;  // the server's markup is not live
        const std::string snapshot = engine::SceneSnapshot::capture(*eng);
        EXPECT_NE(snapshot.find("BannedScreen"), std::string::npos) << snapshot;
    }
}

TEST_F(LoginGates, OpenInvoicesHoldTheChainUntilPaidThenTheBanGateRuns) {
    const int64_t id = returningPlayer();
    accounts->patchRecord(id, {{"openInvoices", {"gems_500", "premium_30"}}});
    startMobileLogin();
    ASSERT_TRUE(pumpUntil([&] { return shown(&as->openInvoices->gameObject()); }));
    settle();  // shows the chain waits: a next request would reach the server within this
    EXPECT_EQ(asked("getSettings"), 0u);

    // The purchase flow ends with a new account record; here the server simply drops the invoices.
    accounts->patchRecord(id, {{"openInvoices", {"premium_30"}}});
    globalMe->refetchGlobalMe();
    // The panel was already up, so its being shown proves nothing until the new record has
    // arrived.
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->openInvoices.size() == 1; }));
    EXPECT_TRUE(shown(&as->openInvoices->gameObject()));
    // The invoices end and a ban of one minute begins in the same record. The ban gate must
    // therefore judge this newest record and not the one the login fetched first.
    accounts->patchRecord(
        id, {{"openInvoices", nlohmann::json::array()}, {"bannedUntil", eng->nowMs() + 60'000}});
    globalMe->refetchGlobalMe();
    ASSERT_TRUE(pumpUntil([&] { return shown(&as->bannedScreen->gameObject()); }));
    EXPECT_FALSE(shown(&as->openInvoices->gameObject()));
    // Still zero: the chain went from one gate to the next and has not reached the settings.
    EXPECT_EQ(asked("getSettings"), 0u);
}

}  // namespace
