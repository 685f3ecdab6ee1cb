/*
 * Claims golden pass levels and checks the two stages of a claim: the claimed levels are set
 * locally at once, and the answer then replaces my whole record if it is really mine. In the
 * record's pass tuple, the element at index 1 is the claimed free level, the one at index 3 the
 * claimed premium level, and Item3 holds the points. Levels count from 0, and -1 means that none
 * is claimed.
 */
#include "world/actions/GoldenPassController.h"

#include <gtest/gtest.h>

#include <tuple>

#include "world/actions/ActionFixture.h"

namespace {

class GoldenPassControllerSeasonPassTest : public ActionFixture {
protected:
    // The paid pass is active while goldenPassUntil lies ahead of the clock, here by an hour; 0
    // means no pass.
    void setPaidPass(bool active) {
        GlobalMeManager::GlobalMe account;
        account.campaignProgress = {0};
        account.goldenPassUntil = active ? eng->nowMs() + 3'600'000 : 0;
        g->globalMeManager->setGlobalMe(account);
    }
};

TEST_F(GoldenPassControllerSeasonPassTest, ClaimsSetTheClaimedLevelsAtOnceAndSendUntilAsGiven) {
    struct Case {
        const char* name;
        int32_t points, perLevel;
        bool paid;
        int32_t until;
        int32_t free, premium;  // claimed levels afterwards, locally
    };
    // 250 points at 100 per level complete two levels, 0 and 1, so the last claimed one is 1; 400
    // points reach level 3. The premium level follows only with the paid pass. With 0 points per
    // level nothing is claimed, and no division by zero may happen.
    const Case cases[] = {
        {"every reached level", 250, 100, false, -1, 1, -1},
        {"every reached level with the paid pass", 250, 100, true, -1, 1, 1},
        {"up to level 3", 400, 100, false, 3, 3, -1},
        {"up to level 3 with the paid pass", 400, 100, true, 3, 3, 3},
        {"no points per level configured", 250, 0, false, -1, -1, -1},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = myRecord(eng->nowMs());
        record["pass"]["Item3"] = c.points;
        useRecord(record);
        ConfigManager::editTables(
            [&](ConfigManager::Tables& t) { t.goldenPassLootConfig.pointsPerLevel = c.perLevel; });
        setPaidPass(c.paid);
        int changes = 0;
        auto sub = GoldenPassController::goldenPassChange.subscribe([&] { ++changes; });
        eng->advanceClock(1'000);
        // Emptied for each case, so that exactly one sound can be expected below.
        engine::AudioLog::clear();

        pass->requestGoldenPassClaim(c.until);
        EXPECT_EQ(std::get<1>(me().pass), c.free);
        EXPECT_EQ(std::get<3>(me().pass), c.premium);
        // The event, the sound and the analytics entry come even in the last case, where no level
        // is claimed and lvl is -1.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(played(&SoundStorage::questClaim), 1);
        EXPECT_EQ(analytics().back(),
                  (platform::FakeAnalytics::Event{"claimPassLevel", {{"lvl", int64_t{c.free}}}}));
        ASSERT_TRUE(waitForAnswers("claimPassLevel", ++sent));
        // The request carries -1 itself, not the level worked out from it locally.
        EXPECT_EQ(bodies("claimPassLevel").back(), (nlohmann::json{{"Item1", c.until}}));
    }
}

TEST_F(GoldenPassControllerSeasonPassTest, TheAnswerIsMyWholeRecord) {
    auto record = myRecord(eng->nowMs());
    record["pass"]["Item3"] = 250;
    record["username"] = "me, as the server knows me";
    useRecord(record);
    int changes = 0;
    auto sub = GoldenPassController::goldenPassChange.subscribe([&] { ++changes; });
    std::vector<int64_t> replaced;
    auto players = PlayerManager::playerUpdatedEvent.subscribe([&](int64_t id) { replaced.push_back(id); });

    pass->requestGoldenPassClaim(-1);
    // The first change is the local claim, the second the answer's record.
    ASSERT_TRUE(pumpUntil([&] { return changes == 2; }));
    EXPECT_EQ(me().username, "me, as the server knows me");
    EXPECT_EQ(std::get<1>(me().pass), 1);
    EXPECT_EQ(replaced, std::vector<int64_t>{MY_ID});

    // Another player's record is not taken for mine.
    auto other = myRecord(eng->nowMs());
    other.erase("$type");
    other["playerId"] = 8;
    servers->worldServer().script("claimPassLevel",
                                  testserver::RouteScript::answer(200, other.dump()).count(1));
    pass->requestGoldenPassClaim(-1);
    ASSERT_TRUE(waitForAnswers("claimPassLevel", 2));
    EXPECT_EQ(me().username, "me, as the server knows me");
    // There is no second entry: the answer raised the event neither for me nor for player 8.
    EXPECT_EQ(replaced, std::vector<int64_t>{MY_ID});
}

}  // namespace
