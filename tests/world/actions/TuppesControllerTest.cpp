/*
 * Follows explorers from being sent out to the collection of their loot. Sending and collecting
 * change my record only when the answer arrives, whereas a return is noticed by the engine's step
 * once finishAt has passed. The step then adds a button to the event bar, which stays until the
 * loot is collected, and plays a sound if the return is recent.
 */
#include "world/actions/TuppesController.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/actions/ActionFixture.h"

namespace {

using Button = EventBar::EventButton;
constexpr auto RETURNED = EventBar::EventKind::TUPPES_RETURNED;

using TuppesControllerExpeditionTest = ActionFixture;

TEST_F(TuppesControllerExpeditionTest, ReturnedExplorersGetTheirButtonOnceAndTheSoundOnlyWhenJustBack) {
    const int64_t now = eng->nowMs();
    me().tuppi[0].finishAt = now - 150;
    me().tuppi[0].chestLoot = std::vector<int32_t>{1, 0, 0};
    me().tuppi[1].finishAt = now - 3'600'000;  // came back while the app was closed
    me().tuppi[1].chestLoot = std::vector<int32_t>{0, 1, 0};
    eng->step(0);
    EXPECT_EQ(ig->eventBar->buttons(), (std::vector<Button>{{RETURNED, 0}, {RETURNED, 1}}));
    // Two buttons but one sound: the return from 150 ms ago is heard, the one from an hour ago is
    // not.
    EXPECT_EQ(played(&SoundStorage::tuppesFinish), 1);

    // The loot is still waiting and finishAt still lies in the past, yet another step must add
    // neither a button nor a sound.
    eng->advanceClock(1'000);
    eng->step(0);
    EXPECT_EQ(ig->eventBar->buttons().size(), 2u);
    EXPECT_EQ(played(&SoundStorage::tuppesFinish), 1);
}

TEST_F(TuppesControllerExpeditionTest, SendingAndCollectingAreAppliedFromTheAnswers) {
    tuppes->requestTuppesSend(Int2D{40, 40}, 0);
    EXPECT_FALSE(me().tuppi[0].chestLoot);  // nothing changes before the answer
    EXPECT_EQ(played(&SoundStorage::tuppesSend), 1);
    EXPECT_EQ(analytics().back().name, "sendTuppes");
    ASSERT_TRUE(waitForAnswers("sendTuppes", 1));
    EXPECT_EQ(bodies("sendTuppes"), (std::vector<nlohmann::json>{{{"Item1", "40-40"}, {"Item2", 0}}}));
    // Compared exactly, so the answer's finishing time has to rest on the same clock reading.
    const int64_t back = eng->nowMs() + ConfigManager::tables().tuppesLevelConfigs[0].dauer;
    EXPECT_EQ(me().tuppi[0].finishAt, back);
    EXPECT_EQ(me().tuppi[0].destination, (Int2D{40, 40}));
    // The loot is already set when the explorers leave; the button waits for finishAt.
    EXPECT_TRUE(me().tuppi[0].chestLoot);
    EXPECT_EQ(me().statistic.tuppiSent, 1);
    EXPECT_TRUE(ig->eventBar->buttons().empty());

    // Back from the ruin: the button shows; collecting turns the loot into chests.
    eng->advanceClock(ConfigManager::tables().tuppesLevelConfigs[0].dauer + 100);
    eng->step(0);
    EXPECT_EQ(ig->eventBar->buttons(), (std::vector<Button>{{RETURNED, 0}}));
    EXPECT_EQ(played(&SoundStorage::tuppesFinish), 1);
    tuppes->requestTuppesCollect(0);
    ASSERT_TRUE(waitForAnswers("collectTuppes", 1));
    EXPECT_EQ(bodies("collectTuppes"), (std::vector<nlohmann::json>{{{"Item1", 0}}}));
    EXPECT_EQ(me().chests,
              (std::vector<int32_t>{ConfigManager::tables().tuppesLevelConfigs[0].kisten, 0, 0}));
    EXPECT_FALSE(me().tuppi[0].chestLoot);
    EXPECT_TRUE(ig->eventBar->buttons().empty());

    // Collecting again: nothing waits, the server refuses and my record is fetched again.
    tuppes->requestTuppesCollect(0);
    ASSERT_TRUE(waitForAnswers("collectTuppes", 2));
    // The fetch is a request of its own that follows the refusal, so it needs a second wait.
    ASSERT_TRUE(waitForAnswers("getPlayer", 1));
    EXPECT_EQ(warningText(), DataController::REFUSED_WARNING_KEY);
}

}  // namespace
