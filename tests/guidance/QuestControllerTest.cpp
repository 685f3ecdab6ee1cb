#include "guidance/QuestController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "guidance/TutorialManager.h"
#include "support/TutorialStages.h"
#include "world/actions/ActionFixture.h"

namespace {

using QuestType = QuestController::QuestTrigger::QuestType;

class QuestControllerTest : public ActionFixture {
protected:
    // Every quest with one stage of threshold 10 and no dependencies, none claimed.
    void SetUp() override {
        ActionFixture::SetUp();
        ConfigManager::editTables([](ConfigManager::Tables& t) {
            for (auto& quest : t.questConfigs)
                quest.stages = {ConfigManager::QuestStageConfig{10, {}, {}, {}}};
        });
        me().queststages.assign(QuestController::QUEST_COUNT, -1);
    }
    static std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        for (const auto& [key, trigger] : QuestController::getAvailableQuestTriggers())
            out.push_back(trigger->id);
        return out;
    }
    static bool listed(int32_t id) {
        const auto all = ids();
        return std::find(all.begin(), all.end(), id) != all.end();
    }
};

TEST_F(QuestControllerTest, TheTableOfFiftySixWithItsBuildingQuests) {
    const auto& table = QuestController::questTrigger();
    int realtime = 0, challenge = 0, standard = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, static_cast<int32_t>(i));
        realtime += table[i].type == QuestType::REALTIME;
        challenge += table[i].type == QuestType::CHALLENGE;
        standard += table[i].type == QuestType::STANDARD;
    }
    EXPECT_EQ(std::vector<int>({realtime, challenge, standard}), std::vector<int>({35, 9, 12}));
    using B = BuildingType;
    const std::vector<std::pair<int32_t, B>> related = {
        {7, B::MARKET},  {8, B::FARM},         {9, B::STONEMASON}, {10, B::LUMBERJACK},
        {11, B::WALL},   {12, B::BLACKSMITH},  {13, B::ACADEMY},   {14, B::BARRACKS},
        {15, B::HARBOR}, {22, B::HORSESTABLE}, {23, B::STORAGE}};
    std::vector<std::pair<int32_t, B>> seen;
    for (const auto& trigger : table)
        if (trigger.relatedBuilding) seen.emplace_back(trigger.id, *trigger.relatedBuilding);
    EXPECT_EQ(seen, related);

    // A building quest measures the highest level reached with its building.
    me().statistic.maxReachedBuildingLevel = {4};
    EXPECT_EQ(table[8].getNextStageProgress(), (std::pair<double, int64_t>{4.0, 10}));
    EXPECT_EQ(table[7].getNextStageProgress().first, 0.0);
    me().queststages[8] = 0;
    EXPECT_EQ(table[8].getNextStageIndex(), 1);
    EXPECT_TRUE(table[8].claimedAllStages());
}

TEST_F(QuestControllerTest, DependenciesHideAQuestUntilTheirStageIsClaimed) {
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.questConfigs.at(16).stages[0].dependencies = {{10, 2}};
        t.questConfigs.at(17).stages[0].dependencies = {{60, 0}};
    });
    me().queststages[10] = 1;
    EXPECT_FALSE(listed(16));
    EXPECT_TRUE(listed(17));  // an id beyond the table never blocks
    me().queststages[10] = 2;
    EXPECT_TRUE(listed(16));
    // A fully claimed quest is listed whatever its dependencies say.
    me().queststages[10] = 1;
    me().queststages[16] = 0;
    EXPECT_TRUE(listed(16));
}

TEST_F(QuestControllerTest, OpenRealtimeQuestsFirstByProgressThenTheOthersThenTheClaimedHigherIdsFirst) {
    me().statistic.maxReachedBuildingLevel = {5, 0, 0, 0, 9};  // farm (quest 8) at half, market (7) at 90%
    me().queststages[0] = 0;                                   // quest 0 fully claimed
    me().queststages[1] = 0;
    const auto list = ids();
    ASSERT_EQ(list.size(), 56u);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 3), (std::vector<int32_t>{7, 8, 50}));
    // The open STANDARD and CHALLENGE quests at 0 follow the REALTIME ones, 55 first.
    const auto firstOther = std::find(list.begin(), list.end(), 55);
    ASSERT_NE(firstOther, list.end());
    for (auto it = list.begin(); it != firstOther; ++it)
        EXPECT_EQ(QuestController::questTrigger()[static_cast<size_t>(*it)].type, QuestType::REALTIME) << *it;
    EXPECT_EQ(std::vector<int32_t>(list.end() - 2, list.end()), (std::vector<int32_t>{1, 0}));
}

TEST(TutorialGates, AllowEverythingOutsideATutorialAndOnlyTheirAllowancesInOne) {
    struct Case {
        const char* name;
        std::optional<TutorialAllowances> tutorial;
        bool farm, market, research3, spearman;
    };
    const Case cases[] = {
        {"no tutorial", std::nullopt, true, true, true, true},
        {"a tutorial that allows nothing", TutorialAllowances{}, false, false, false, false},
        {"a tutorial with allowances",
         TutorialAllowances{static_cast<int32_t>(BuildingType::FARM), 3,
                            static_cast<int32_t>(PlayerEntityType::ARCHER)},
         true,
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine eng;
        if (c.tutorial) c.tutorial->install(eng);
        EXPECT_EQ(TutorialManager::Live::inAnyTutorial(), c.tutorial.has_value());
        EXPECT_EQ(TutorialManager::Live::isBuildingAllowed(BuildingType::FARM), c.farm);
        EXPECT_EQ(TutorialManager::Live::isBuildingAllowed(BuildingType::MARKET), c.market);
        EXPECT_EQ(TutorialManager::Live::isResearchAllowed(3), c.research3);
        EXPECT_EQ(TutorialManager::Live::isUnitTrainAllowed(PlayerEntityType::SPEARMAN), c.spearman);
    }
}

}  // namespace
