/*
 * Checks the claimable mark and the points for finished actions through the static functions of
 * GoldenPassMenu, without building a screen. Those functions work on shared state, so the fixture
 * sets up the config tables, the global object with its account, and a game state holding the
 * player. Each test writes the pass tuple and the config it needs, calls a function, and reads
 * back the mark or the points.
 */
#include "menus/city/GoldenPassMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "engine/Engine.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"

namespace {

// Levels 0 to 4 of the pass, with a free reward on every level but 2; 100 points per level.
class GoldenPassMenuSeasonPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables are shared by the whole process, so the original pass config is kept here and
        // put back in TearDown.
        saved = ConfigManager::tables().goldenPassLootConfig;
        ConfigManager::editTables([](ConfigManager::Tables& t) {
            auto& config = t.goldenPassLootConfig;
            config = {};
            config.pointsPerLevel = 100;
            config.pointsPerAction = {10, 15, 5, 10, 25, 30, 20};
            for (int32_t id = 0; id < 5; ++id) {
                ConfigManager::GoldenPassLootConfig::Level level;
                level.id = id;
                // One level without a free reward lets a test reach a level that offers nothing on
                // the free track.
                if (id != 2) level.rewardNonPremium = ConfigManager::GoldenPassLootConfig::Level::Reward{};
                config.levelList.push_back(level);
            }
        });
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        // The same id must be set on the account manager, on the player and as the key in the
        // state, or the player would not be found as the own one.
        g->globalMeManager->setPlayerId(7);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        me = std::make_shared<LocalMe>();
        me->playerId = 7;
        GameStateLoader::currState->players.insert_or_assign(7, me);
    }
    void TearDown() override {
        GameStateLoader::currState.reset();
        ConfigManager::editTables([&](ConfigManager::Tables& t) { t.goldenPassLootConfig = saved; });
    }
    // The paid pass is an end time, not a flag: a time after the engine's clock means active, 0
    // means none.
    void setPaidPass(bool active) {
        GlobalMeManager::GlobalMe account;
        account.campaignProgress = {0};
        account.goldenPassUntil = active ? eng.nowMs() + 1'000 : 0;
        g->globalMeManager->setGlobalMe(account);
    }

    engine::Engine eng;
    G* g = nullptr;
    std::shared_ptr<LocalMe> me;
    ConfigManager::GoldenPassLootConfig saved;
};

TEST_F(GoldenPassMenuSeasonPassTest, TheClaimableMark) {
    // A last claimed level of -1 means that nothing was claimed yet. Level k is reached at (k + 1)
    // * perLevel points, so 250 points reach levels 0 and 1, and 450 reach level 3. With 0 points
    // per level no level counts as reached.
    struct Case {
        const char* name;
        int32_t points, lastFree, lastPaid, perLevel;
        bool paid, shown;
    };
    const Case cases[] = {
        {"levels 0 and 1 reached, none claimed", 250, -1, -1, 100, false, true},
        {"levels 0 and 1 reached and claimed", 250, 1, -1, 100, false, false},
        {"level 2 has no free reward", 350, 1, -1, 100, false, false},
        {"level 3 reached", 450, 1, -1, 100, false, true},
        {"paid track behind", 250, 1, -1, 100, true, true},
        {"paid track claimed", 250, 1, 1, 100, true, false},
        {"no points per level", 250, -1, -1, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        me->pass = {1, c.lastFree, c.points, c.lastPaid, 30};
        // Set anew for each case, so that the 0 of one case cannot leak into another.
        ConfigManager::editTables(
            [&](ConfigManager::Tables& t) { t.goldenPassLootConfig.pointsPerLevel = c.perLevel; });
        setPaidPass(c.paid);
        GoldenPassMenu::updateLootAvailableIndicator();
        EXPECT_EQ(GoldenPassMenu::lootAvailableIndicatorShown, c.shown);
    }
}

TEST_F(GoldenPassMenuSeasonPassTest, FinishedActionsAddTheirPoints) {
    me->pass = {1, -1, 90, -1, 30};
    GoldenPassMenu::pointQuestDone(GoldenPassMenu::GoldenPassActionType::BUILDING_UPGRADE_FINISHED);
    // 90 points plus the 10 for this action make exactly 100, which already reaches level 0 and so
    // turns the mark on.
    EXPECT_EQ(std::get<2>(me->pass), 100);
    EXPECT_TRUE(GoldenPassMenu::lootAvailableIndicatorShown);
    // An action without configured points adds nothing.
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.goldenPassLootConfig.pointsPerAction.resize(2); });
    // The shortened list has no entry for this action, so the lookup must check the range before
    // it reads.
    GoldenPassMenu::pointQuestDone(GoldenPassMenu::GoldenPassActionType::RESEARCH_FINISH);
    EXPECT_EQ(std::get<2>(me->pass), 100);
}

}  // namespace
