#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/app/AppFixture.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartText.h"
#include "engine/ui/RichText.h"
#include "guidance/IG.h"
#include "menus/home/CreditsMenu.h"
#include "menus/home/HomeMenu.h"
#include "menus/home/SettingsMenu.h"
#include "platform/FakeLocalNotifications.h"

namespace {

// The program's default run into the generated world, with the home screen's menus of the scene.
class DefaultRunHome : public AppFixture {
protected:
    static bool inGameAndReady() { return IG::S && IG::S->ceo && OverlayMenuServices::scene(); }
    void joinGeneratedWorld() {
        signInToGeneratedWorld();
        ASSERT_TRUE(runAtPace(inGameAndReady)) << eng->activeSceneName();
    }
    size_t configFetches() const { return servers->worldServer().requests("getConfigFile").size(); }
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
};

}  // namespace

// "--open-menu Home", "Settings" and "Credits": each shows filled labels.
TEST_F(DefaultRunHome, HomeSettingsAndCreditsShowFilledLabels) {
    ASSERT_NO_FATAL_FAILURE(joinGeneratedWorld());
    IG& ig = *IG::S;
    ig.homeMenu->open(false);
    eng->step(0);
    ASSERT_TRUE(ig.homeMenu->isOpen());
    EXPECT_EQ(text(ig.homeMenu->worldNameText).rfind("World: <color=#FFC94E>", 0), 0u);
    EXPECT_GT(text(ig.homeMenu->worldNameText).size(), std::string("World: <color=#FFC94E>").size());
    EXPECT_FALSE(text(ig.homeMenu->premiumTimeLeft).empty());
    EXPECT_FALSE(text(ig.homeMenu->selectedServerMode).empty());

    ig.settingsMenu->open(false);
    eng->step(0);
    ASSERT_TRUE(ig.settingsMenu->isOpen());
    for (const SmartText* t :
         {ig.settingsMenu->fpsText, ig.settingsMenu->graphicsLevelText, ig.settingsMenu->langText})
        EXPECT_FALSE(text(t).empty());
    EXPECT_EQ(ig.settingsMenu->notificationSettingListParent->childCount(), 4);

    ig.creditsMenu->open(false);
    eng->step(0);
    ASSERT_EQ(ig.creditsMenu->creditsGrid->childCount(), 4);
    EXPECT_FALSE(text(ig.creditsMenu->creditsGrid->child(0)->child(0)->getComponent<SmartText>()).empty());
}

// Back to the world selection: the world's notifications are scheduled first, then the scene goes at
// once.
TEST_F(DefaultRunHome, GoingBackHomeSchedulesTheNotificationsAndLeaves) {
    ASSERT_NO_FATAL_FAILURE(joinGeneratedWorld());
    auto& notifications = fakes().notifications;
    const int cancelsBefore = notifications.cancelCount();
    IG::S->homeMenu->open(false);
    eng->step(0);
    IG::S->homeMenu->goBackToHome();
    EXPECT_EQ(notifications.cancelCount(), cancelsBefore + 1);
    EXPECT_FALSE(notifications.scheduled().empty());  // at least the first night of the world
    ASSERT_TRUE(runAtPace([this] { return eng->activeSceneName() == "ServerSelectScene"; }))
        << eng->activeSceneName();
}

// The repair reloads the world without its cached files, even right after a load from a fresh cache.
TEST_F(DefaultRunHome, RepairReloadsTheWorldFromNothing) {
    ASSERT_NO_FATAL_FAILURE(joinGeneratedWorld());
    const size_t fetched = configFetches();
    ASSERT_GE(fetched, 1u);
    IG::S->settingsMenu->open(false);
    eng->step(0);
    IG::S->settingsMenu->repairGame();
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("emergencyDataClearCounter"), -1);
    ASSERT_TRUE(runAtPace([this] { return eng->activeSceneName() == "GameLoadingScene"; }));
    ASSERT_TRUE(runAtPace(inGameAndReady)) << eng->activeSceneName();
    // The hash is unchanged, yet the configuration was fetched again: the cache was wiped.
    EXPECT_EQ(configFetches(), fetched + 1);
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("emergencyDataClearCounter"), 0);
}
