#include "core/app/GameInitializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "account/IAPManager.h"
#include "core/app/AppFixture.h"
#include "core/app/AppUpdateOverlay.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "scenes/Scenes.h"

namespace {

class GameInitializerTest : public AppFixture {};

}  // namespace

TEST_F(GameInitializerTest, KeepAliveObjectCarriesTheRegistryAcrossSceneLoads) {
    startApp();
    ASSERT_NE(G::S, nullptr);
    G* g = G::S;
    EXPECT_EQ(g->gameObject().name(), "KeepAlive_G");
    EXPECT_EQ(g->gameObject().scene(), &eng->persistentScene());
    EXPECT_NE(g->networkManager, nullptr);
    EXPECT_NE(g->myTaskManager, nullptr);
    EXPECT_NE(g->languageStorage, nullptr);
    EXPECT_NE(g->reportingSetup, nullptr);
    EXPECT_NE(g->appUpdateOverlay, nullptr);
    EXPECT_NE(g->toastManager, nullptr);
    EXPECT_FALSE(g->appUpdateOverlay->gameObject().activeSelf()) << "the update overlay starts hidden";
    EXPECT_EQ(g->languageStorage->getText("and"), "and") << "the shipped language files are found";

    // The purchase manager waits, inactive, for the main server's login token.
    ASSERT_NE(g->iapManager, nullptr);
    EXPECT_FALSE(g->iapManager->gameObject().activeSelf());
    g->networkManager->setMainServerAuth(std::string("token"));
    EXPECT_TRUE(g->iapManager->gameObject().activeSelf());

    eng->registerScene("ServerSelectScene", [](engine::Engine&) {});
    eng->loadScene("ServerSelectScene");
    eng->step(0);
    EXPECT_EQ(G::S, g);
    EXPECT_TRUE(g->isActiveAndEnabled());

    eng.reset();
    EXPECT_EQ(G::S, nullptr) << "the registry is cleared with its object";
}

TEST_F(GameInitializerTest, HomeFolderAndSettingsAreReadyBeforeTheRegistryWakes) {
    writeFile(home() / "settings", R"({"language": 1})");
    startApp();
    EXPECT_TRUE(std::filesystem::is_directory(home()));
    EXPECT_EQ(G::S->languageStorage->getActiveLangId(), 1)
        << "the stored language is read when the app wakes";
}

// A data folder that takes no files (here a file stands where a folder of its path should be, which
// stops even a superuser): said once on stderr and once on screen, naming the folder, and kept for the
// program's exit status; the run goes on and the later failures do not say it again.
TEST_F(GameInitializerTest, ADataFolderThatTakesNoFilesIsSaidOnceOnScreenAndOnStderr) {
    writeFile(dataFolder / "blocked", "a file, not a folder");
    const std::filesystem::path data = dataFolder / "blocked" / "data";
    eng->app().persistentDataPath = data.string();
    registerAllScenes(*eng);
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    startApp();
    eng->loadScene("AppStartScene");
    settle();  // the start scene's first reads and writes of the settings and the login
    std::cerr.rdbuf(old);

    const std::string said = "cannot store the game's data in " + (data / "GameFiles/").string();
    ASSERT_TRUE(GameInitializer::dataFolderProblem());
    EXPECT_EQ(GameInitializer::dataFolderProblem()->rfind(said, 0), 0u)
        << *GameInitializer::dataFolderProblem();
    size_t times = 0;
    for (size_t at = err.str().find(said); at != std::string::npos; at = err.str().find(said, at + 1))
        ++times;
    EXPECT_EQ(times, 1u) << err.str();

    engine::GameObject* warning = G::S->toastManager->messageWarning.get();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->activeSelf());
    EXPECT_NE(warning->child(0)->getComponent<SmartText>()->label()->text.find((data / "GameFiles").string()),
              std::string::npos);
}

TEST_F(GameInitializerTest, AWritableDataFolderSaysNothing) {
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    startApp();
    std::cerr.rdbuf(old);
    EXPECT_FALSE(GameInitializer::dataFolderProblem());
    EXPECT_EQ(err.str().find("cannot store"), std::string::npos) << err.str();
    EXPECT_FALSE(G::S->toastManager->messageWarning->activeSelf());
}
