#include "account/EditorLogin.h"

#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "account/GlobalMeManager.h"
#include "account/AS.h"
#include "core/storage/SettingsManager.h"
#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Toggle.h"

namespace {

using testserver::RouteScript;

class EditorLoginTest : public LoginFixture {};

TEST_F(EditorLoginTest, GoesStraightToTheWorldListAndKeepsNoToken) {
    SettingsManager::writeGlobalDiskSetting("dev_login_username", "Dev");
    SettingsManager::writeGlobalDiskSetting("dev_login_dontkick", true);
    const int64_t id = accounts->addAccount("Tester", "dev-pass");
    // A new, banned player with an open invoice: the editor login skips the gates and the campaign.
    accounts->patchRecord(id, {{"bannedUntil", eng->nowMs() + 60'000}, {"openInvoices", {"gems_500"}}});

    eng->loadScene("AppStartScene");
    eng->step(0);
    EditorLogin* editor = as->editorLogin;
    editor->gameObject().setActive(true);
    eng->step(0);
    EXPECT_EQ(editor->usernameInput->text(), "Dev");
    EXPECT_TRUE(editor->dontKickUserToggle->isOn());
    EXPECT_TRUE(editor->passwordInput->masked);

    editor->usernameInput->setText("Tester");
    editor->dontKickUserToggle->setIsOn(false);
    editor->passwordInput->setText("dev-pass");
    editor->loginButton();
    ASSERT_TRUE(reachScene("ServerSelectScene"));

    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("dev_login_username"), "Tester");
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("dev_login_dontkick"), false);
    EXPECT_FALSE(EditorLogin::dontKickUser);
    EXPECT_EQ(globalMe->getMyPlayerId(), id);
    EXPECT_FALSE(storedToken());
    EXPECT_EQ(servers->mainServer().requests("open/login").back().body,
              R"({"Item3":"Tester","Item4":"dev-pass"})");
    EXPECT_EQ(servers->mainServer().requestCount("getSettings"), 1u);
    EXPECT_EQ(servers->mainServer().requestCount("startSingleplayer"), 0u);
    for (const auto& text : SettingsManager::globalKeys()) {
        auto v = SettingsManager::readGlobalDiskSetting(text);
        if (v.is_string()) {
            EXPECT_EQ(v.get<std::string>().find("dev-pass"), std::string::npos) << text;
        }
    }
}

TEST_F(EditorLoginTest, AnAccountRecordAfterTheWorldListLoadedContinuesNothing) {
    accounts->addAccount("Tester", "dev-pass");
    // Two logins at once: the first account record comes at once, the second 3 s later, when the
    // start scene and this login are gone. The settings come after 1.5 s, so that both logins have
    // asked for their record before the scene is left.
    servers->mainServer().script("getUserInformation", RouteScript::slow(0).count(1));
    servers->mainServer().script("getUserInformation", RouteScript::slow(3'000).count(1));
    servers->mainServer().script("getSettings", RouteScript::slow(1'500).count(1));
    int changes = 0;
    auto changed = GlobalMeManager::onGlobalMeChange.subscribe([&] { ++changes; });
    eng->loadScene("AppStartScene");
    eng->step(0);
    EditorLogin* editor = as->editorLogin;
    editor->gameObject().setActive(true);
    eng->step(0);
    editor->usernameInput->setText("Tester");
    editor->passwordInput->setText("dev-pass");
    editor->loginButton();
    editor->loginButton();
    ASSERT_TRUE(reachScene("ServerSelectScene"));
    ASSERT_LT(changes, 2) << "the late record came before the world list; the case did not happen";

    ASSERT_TRUE(pumpUntil([&] { return changes == 2; }, std::chrono::seconds(30)));
    settle();  // shows nothing more is sent: a further request would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("getUserInformation"), 2u);
    EXPECT_EQ(servers->mainServer().requestCount("getSettings"), 1u);
}

}  // namespace
