#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "account/EditorLogin.h"
#include "account/GlobalMeManager.h"
#include "account/ServerSelectScene.h"
#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/storage/SettingsManager.h"
#include "guidance/IG.h"
#include "scenes/Scenes.h"

namespace {

// The program's default run with --editor: the local servers and the app as it starts, the developer
// login of the local main server handed to the editor login, and the world list told to continue.
class DefaultRunEditor : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startServers();
        engine::Engine* clock = eng.get();
        servers->worldState().setClock([clock] { return clock->nowMs(); });
        servers->serveAccountsAndWorlds(eng->nowMs());
        registerAllScenes(*eng);
        startApp();
        // After the start: inside the editor the game's files would go to the working folder.
        eng->app().isEditor = true;
    }
    void TearDown() override {
        EditorLogin::handOver(std::nullopt);
        ServerSelectScene::continueOnceSelected = false;
        AppFixture::TearDown();
    }
    // Whether any file under the data folder holds the text.
    bool storedAnywhere(const std::string& text) const {
        for (const auto& f : std::filesystem::recursive_directory_iterator(dataFolder))
            if (f.is_regular_file() && readFile(f.path()).find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(DefaultRunEditor, TheHandedDeveloperLoginPassesTheEditorLoginToTheWorldListAndTheWorld) {
    const auto& dev = servers->developerLogin();
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->username, testserver::LocalServers::DEVELOPER_NAME);
    EXPECT_GE(dev->password.size(), 32u) << "drawn at random for the run";

    std::ostringstream out, err, log;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    std::streambuf* oldLog = std::clog.rdbuf(log.rdbuf());
    EditorLogin::handOver(EditorLogin::HandedLogin{dev->username, dev->password});
    ServerSelectScene::continueOnceSelected = true;
    eng->loadScene("AppStartScene");
    bool sawWorldList = false;
    const bool inGame = runAtPace(
        [&] {
            sawWorldList |= eng->activeSceneName() == "ServerSelectScene";
            return eng->activeSceneName() == "InGameScene" && IG::S;
        },
        std::chrono::seconds(60));
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    std::clog.rdbuf(oldLog);
    ASSERT_TRUE(inGame) << eng->activeSceneName() << "\n" << err.str().substr(0, 4'000);
    EXPECT_TRUE(sawWorldList) << "the editor login goes to the world list";
    EXPECT_FALSE(ServerSelectScene::continueOnceSelected) << "used once";
    EXPECT_EQ(G::S->globalMeManager->getMyPlayerId(), dev->playerId);

    const auto logins = servers->mainServer().requests("open/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(logins[0].body),
              (nlohmann::json{{"Item3", dev->username}, {"Item4", dev->password}}));
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("dev_login_username"), dev->username);
    // The password went out in the login only: printed nowhere, stored nowhere.
    for (const std::string& printed : {out.str(), err.str(), log.str()})
        EXPECT_EQ(printed.find(dev->password), std::string::npos);
    EXPECT_FALSE(storedAnywhere(dev->password));
}
