#include "core/app/GameInitializer.h"

#include <gtest/gtest.h>

#include "account/IAPManager.h"
#include "core/app/AppFixture.h"
#include "core/app/AppUpdateOverlay.h"
#include "core/app/G.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"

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
