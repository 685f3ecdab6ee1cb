#include <gtest/gtest.h>

#include <vector>

#include "LoaderFixture.h"
#include "core/geometry/Utils.h"
#include "core/storage/SettingsManager.h"
#include "guidance/TutorialManager.h"
#include "map/views/CEO.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"

namespace {

using CEOThreaded = LoaderFixture;

// A round passes while the player plays: the scene leaves a second before it, the world server
// computes it, and the reload shows the round the player last saw at its last tick, one newer round
// ahead.
TEST_F(CEOThreaded, ARoundPassingWhilePlayingReloadsTheWorldWithOneMoreRound) {
    ASSERT_EQ(load(), "InGameScene");
    // Tutorial 0 done, as stored for the next load.
    std::vector<int32_t> stages(TutorialManager::TUTORIAL_COUNT, 0);
    stages[0] = TutorialManager::DONE_STAGE;
    const size_t saves = servers->worldServer().requestCount("saveSettings");
    SettingsManager::writeWorldRemoteSetting("v1-tutorialStages", stages);
    ASSERT_TRUE(pumpUntil([&] { return servers->worldServer().requestCount("saveSettings") > saves; }));
    // The next round 5 s ahead by the world server's clock, which the game reads.
    world().setNextRoundAt(Utils::Now() + 5000);
    GameStateLoader::currState->nextRoundAt = Utils::Now() + 5000;
    const int32_t rounds = MapView::getKnownRoundCount();
    const int32_t newestTicks = MapView::getTickCountOfRoundIndex(rounds - 1);

    stepMs(3999);
    EXPECT_EQ(eng->activeSceneName(), "InGameScene");
    ASSERT_TRUE(IG::S);
    EXPECT_FALSE(IG::S->ceo->newSceneName);
    stepMs(2);
    EXPECT_EQ(eng->activeSceneName(), "GameLoadingScene");
    world().advanceRound();
    world().setNextRoundAt(eng->nowMs() + 3'600'000);

    ASSERT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "InGameScene" && IG::S; }));
    EXPECT_EQ(MapView::getKnownRoundCount(), rounds + 1);
    EXPECT_EQ(MapView::currentRoundIndex, rounds - 1);
    EXPECT_EQ(MapView::currentTick, newestTicks - 1);
    EXPECT_FALSE(MapView::isInLastRoundAndTick());
}

}  // namespace
