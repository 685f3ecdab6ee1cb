/*
 * Checks the quest table, the rules that order and hide quests, the HUD rows and quest screen
 * built from them, and the claim request with its answer. The quest code takes its input from
 * shared state: the player's record, the configuration tables and the stored tutorial stages. Each
 * fixture therefore sets that state first, and a test then edits a value and asks again. Static
 * queries see an edit at once, while the HUD and the screen show it after a rebuild or redisplay
 * followed by a frame. Claim tests go on to a test server that holds its own record, so client and
 * server state have to be made to agree, or deliberately left apart.
 */
#include "guidance/QuestController.h"
#include "guidance/QuestElement.h"
#include "guidance/QuestMenu.h"
#include "world/model/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "guidance/TutorialManager.h"
#include "support/TutorialStages.h"
#include "interaction/HudFixture.h"
#include "interaction/MinimapMenu.h"
#include "world/actions/ActionFixture.h"
#include "world/model/Clan.h"
#include "world/model/UnitCommand.h"

namespace {

using QuestType = QuestController::QuestTrigger::QuestType;

// Runs the quest logic without any screen. With one stage of threshold 10 per quest, progress is
// simply the measure divided by 10, and a quest is either unclaimed or fully claimed.
class QuestControllerTest : public ActionFixture {
protected:
    // Every quest with one stage of threshold 10 and no dependencies, none claimed.
    void SetUp() override {
        ActionFixture::SetUp();
        ConfigManager::editTables([](ConfigManager::Tables& t) {
            for (auto& quest : t.questConfigs)
                quest.stages = {ConfigManager::QuestStageConfig{10, {}, {}, {}}};
        });
        // An entry holds the index of the last claimed stage, so -1 means none. With a single
        // stage, 0 already means fully claimed, which the tests below use to finish a quest.
        me().queststages.assign(QuestController::QUEST_COUNT, -1);
        // A record that has done nothing yet, so that every measure starts at 0.
        LocalMe& m = me();
        m.statistic = {};
        // The length stays as it was and just the levels change. Here -1 stands for never
        // researched, since level 3 measures as 4 further down.
        m.scienceLevel.assign(m.scienceLevel.size(), -1);
        m.rank_points = 0;
        m.equippedItems.clear();
        m.units = Player::Units{};
        for (auto& [id, city] : m.realtimeCities) {
            city.flag.reset();
            city.iC = false;
        }
        // One entry of -1 instead of an empty list, because an empty list is reported as an error
        // by the measure of quest 35.
        research->researchedTiers = {-1};
    }
    // The first tutorial has stages here, so that it counts as unfinished until its stored stage
    // says otherwise (an empty stage list counts as done).
    ScopedTutorialStages tutorial0{0, {silentStage()}};

    // Builds the list anew on each call, so a change to the record or the configuration shows in
    // the next result. The list order is kept and the sort keys are dropped.
    static std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        for (const auto& [key, trigger] : QuestController::buildQuestList()) out.push_back(trigger->id);
        return out;
    }
    // Tells a hidden quest from one that merely sorts late: dependencies remove a quest from the
    // list, whereas claiming it moves it to the end.
    static bool listed(int32_t id) {
        const auto all = ids();
        return std::find(all.begin(), all.end(), id) != all.end();
    }
};

TEST_F(QuestControllerTest, TheTableOfFiftySixWithItsBuildingQuests) {
    const auto& table = QuestController::questTrigger();
    int realtime = 0, challenge = 0, standard = 0;
    // Position and id have to match, because the tests index the table, the record's stages and
    // the configuration with the same number.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, static_cast<int32_t>(i));
        realtime += table[i].type == QuestType::REALTIME;
        challenge += table[i].type == QuestType::CHALLENGE;
        standard += table[i].type == QuestType::STANDARD;
    }
    EXPECT_EQ(std::vector<int>({realtime, challenge, standard}), std::vector<int>({35, 9, 12}));
    using B = BuildingType;
    // The pairs stand in id order since the loop below collects them in table order and the vector
    // comparison is sensitive to order.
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
    // The pair is the measured value and the threshold of the next stage: level 4 of 10. The level
    // list has a single entry here, so quest 7, which reads index 4, lies past its end and
    // measures 0.
    EXPECT_EQ(table[8].getNextStageProgress(), (std::pair<double, int64_t>{4.0, 10}));
    EXPECT_EQ(table[7].getNextStageProgress().first, 0.0);
    // Claiming stage 0 moves the next index to 1, which equals the number of stages, and that is
    // what fully claimed means.
    me().queststages[8] = 0;
    EXPECT_EQ(table[8].getNextStageIndex(), 1);
    EXPECT_TRUE(table[8].claimedAllStages());
}

TEST_F(QuestControllerTest, DependenciesHideAQuestUntilTheirStageIsClaimed) {
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // A dependency is a quest id and a stage index: quest 16 waits until quest 10 has claimed
        // stage 2. A stored 1 still blocks it and a stored 2 frees it.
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
    // Levels 5 and 9 against threshold 10 give 0.5 and 0.9, so quest 7 has to come before quest 8
    // although its id is lower.
    me().statistic.maxReachedBuildingLevel = {5, 0, 0, 0, 9};  // farm (quest 8) at half, market (7) at 90%
    me().queststages[0] = 0;                                   // quest 0 fully claimed
    me().queststages[1] = 0;
    const auto list = ids();
    // Claimed quests stay in the list, so all 56 are present even with two of them finished.
    ASSERT_EQ(list.size(), 56u);
    // Quest 50 comes third as the highest id among the REALTIME quests at 0, because equal
    // progress puts the higher id first.
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 3), (std::vector<int32_t>{7, 8, 50}));
    // The open STANDARD and CHALLENGE quests at 0 follow the REALTIME ones, 55 first.
    const auto firstOther = std::find(list.begin(), list.end(), 55);
    ASSERT_NE(firstOther, list.end());
    for (auto it = list.begin(); it != firstOther; ++it)
        EXPECT_EQ(QuestController::questTrigger()[static_cast<size_t>(*it)].type, QuestType::REALTIME) << *it;
    EXPECT_EQ(std::vector<int32_t>(list.end() - 2, list.end()), (std::vector<int32_t>{1, 0}));
}

// Shows that REALTIME gives a quest a limited lead and not absolute priority. A STANDARD quest at
// 9/10 stays behind a REALTIME one at 0, but at 110/10, eleven times its threshold, it overtakes
// it.
TEST_F(QuestControllerTest, KeysPutRealtimeFirstThenProgressWithoutNaN) {
    // Quest 7 REALTIME (market level), 0 STANDARD (rounds alive), 16 and 17 STANDARD (kills, built).
    struct Case {
        const char* name;
        int32_t market, rounds, kills, built;
        int64_t roundsThreshold;
        std::vector<int32_t> firstOrder;  // the order of quests 7, 0, 16, 17 in the list
    };
    // In the last case 0 rounds against threshold 0 would be 0/0, a NaN that has no place in an
    // ordering. The quest counts as complete instead and gets key -1, which puts it ahead of 17
    // and 16 at no progress but still behind REALTIME quest 7.
    const Case cases[] = {
        {"realtime at 0 before standard at 0.9", 0, 9, 0, 0, 10, {7, 0, 17, 16}},
        {"standard at 11 times before realtime at 0", 0, 110, 0, 0, 10, {0, 7, 17, 16}},
        {"equal standard progress: the higher id first", 0, 0, 5, 5, 10, {7, 17, 16, 0}},
        {"threshold 0 counts as done, key -1", 0, 0, 0, 0, 0, {7, 0, 17, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigManager::editTables(
            [&c](ConfigManager::Tables& t) { t.questConfigs.at(0).stages[0].threshold = c.roundsThreshold; });
        // Each case writes all four measures and the threshold, because the record and the tables
        // carry over from one case to the next.
        me().statistic.maxReachedBuildingLevel = {0, 0, 0, 0, c.market};
        me().statistic.roundsAlive = c.rounds;
        me().statistic.totalUnitsKilled = c.kills;
        me().statistic.totalUnitsBuilt = c.built;
        const auto list = QuestController::buildQuestList();
        std::vector<int32_t> order;
        for (const auto& [key, trigger] : list) {
            EXPECT_FALSE(std::isnan(key)) << trigger->id;
            // The other quests stand between these four in the list, so the comparison keeps just
            // their relative order.
            if (trigger->id == 7 || trigger->id == 0 || trigger->id == 16 || trigger->id == 17)
                order.push_back(trigger->id);
            if (trigger->id == 0 && c.roundsThreshold == 0) {
                EXPECT_EQ(key, -1.f);
            }
        }
        EXPECT_EQ(order, c.firstOrder);
    }
    // A fully claimed quest comes last.
    me().queststages[55] = 0;
    EXPECT_EQ(QuestController::buildQuestList().back().second->id, 55);
}

// The numbers differ from each other so that a measure reading the wrong field or index shows up.
// The global resources are not read in quest order: quests 3, 4, 5 and 6 expect 21, 23, 24 and 22,
// which are indexes 0, 2, 3 and 1.
TEST_F(QuestControllerTest, MeasuresReadTheirPartOfMyRecord) {
    const auto& table = QuestController::questTrigger();
    const auto measure = [&table](int32_t id) {
        return table[static_cast<size_t>(id)].getNextStageProgress().first;
    };
    LocalMe& m = me();
    m.statistic.roundsAlive = 3;
    m.statistic.totalProducedLocalResources = {11, 12, 13};
    m.statistic.totalProducedGlobalResources = {21, 22, 23, 24, 25, 26};
    m.statistic.totalUnitsKilled = 31;
    m.statistic.totalHunterHarvests = 32;
    // Captured and destroyed cities are added up for quest 39: 2 + 5 = 7.
    m.statistic.totalCitiesCaptured = 2;
    m.statistic.totalCitiesDestroyed = 5;
    m.statistic.totalPirateBasesKilled = 4;
    m.scienceLevel.assign(30, -1);
    m.scienceLevel[3] = 3;
    m.rank_points = 1234;
    m.equippedItems = {{0, 0}, {1, 2}};
    for (auto& [id, city] : m.realtimeCities) {
        city.flag.reset();
        city.iC = false;
    }
    m.realtimeCities.tryGet(CAPITAL)->flag = std::tuple{PlayerFlagType::FOODFLAG, 0, int64_t{0}};
    m.realtimeCities.tryGet(TOWN)->iC = true;
    Player::Units units;
    // Makes a command that has nothing but its type set, which is all these measures are given to
    // work with.
    auto order = [](UnitCommand::CommandType type) {
        auto c = std::make_shared<UnitCommand>();
        c->commandType = type;
        return c;
    };
    units.insert_or_assign(
        1, Player::RealtimeUnit(1, {1, 1}, order(UnitCommand::CommandType::MOVE), PlayerEntityType::ARCHER));
    // This unit has no command at all, so the measures that look at commands have to cope with a
    // null one.
    units.insert_or_assign(2, Player::RealtimeUnit(2, {1, 2}, nullptr, PlayerEntityType::ARCHER));
    units.insert_or_assign(3, Player::RealtimeUnit(3, {1, 3}, order(UnitCommand::CommandType::MOVE),
                                                   PlayerEntityType::RANGEDSHIP));
    m.units = units;
    m.clan.reset();
    research->researchedTiers.clear();
    // Quest 54 depends on the first tutorial being done. It measures 0 while the stored stage is 0
    // and 1 once that stage is DONE_STAGE, which is checked further down.
    TutorialManager::tutorialStages[0] = 0;

    struct Case {
        int32_t id;
        double want;
    };
    const Case cases[] = {
        {0, 3},     {1, 11},  {2, 12}, {3, 21}, {4, 23}, {5, 24}, {6, 22}, {16, 31}, {52, 31},
        {18, 32},   {53, 32}, {39, 7}, {55, 4}, {24, 4},  // research 3 at level 3: four levels
        {25, 0},                                          // never researched
        {33, 1},    {34, 2},  {35, 0},                    // no researched tiers: reported, 0
        {38, 1234}, {21, 0},                              // no alliance tag
        {41, 0},    {42, 2},  {46, 1}, {43, 0}, {48, 1}, {49, 0}, {50, 0}, {51, 1},  {54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(measure(c.id), c.want);
    }
    // The result 4 is one more than the highest entry, 3, so tiers count from 0 and -1 adds
    // nothing.
    research->researchedTiers = {1, 3, -1};
    EXPECT_EQ(measure(35), 4);
    units.tryGet(3)->command = order(UnitCommand::CommandType::RANGEATTACK);
    units.insert_or_assign(4, Player::RealtimeUnit(4, {1, 4}, order(UnitCommand::CommandType::UPGRADE),
                                                   PlayerEntityType::SPEARMAN));
    // The edits above go into the local table, so it is assigned to the record again before the
    // measures are read.
    m.units = units;
    EXPECT_EQ(measure(49), 1);
    EXPECT_EQ(measure(50), 1);
    TutorialManager::tutorialStages[0] = TutorialManager::DONE_STAGE;
    EXPECT_EQ(measure(54), 1);
    TutorialManager::tutorialStages[0] = 0;
    // An alliance tag counts only when it resolves to a known alliance.
    m.clan = "NOPE";
    EXPECT_EQ(measure(21), 0);
}

// The fixture's scene with the HUD, the texts, the quest controller and the quest screen.
class QuestScreenTest : public HudFixture {
protected:
    // The texts go in before the controller and the menu are built, as both display them. The
    // final frame lets the new components start before a test touches them.
    void SetUp() override {
        HudFixture::SetUp();
        ConfigManager::editTables([](ConfigManager::Tables& t) {
            for (auto& quest : t.questConfigs)
                quest.stages = {ConfigManager::QuestStageConfig{10, {}, {}, {}}};
        });
        me().queststages.assign(QuestController::QUEST_COUNT, -1);
        nlohmann::json texts = {{"storagefull_confirmation", "Full"},
                                {"storagefull_confirmation_desc", "Sure?"}};
        // A quest becomes a main quest by having a long description, so the loop gives titles and
        // short descriptions to all quests and just 8 and 20 get a long one afterwards. The {0} in
        // a description is filled with the stage's threshold.
        for (int32_t id = 0; id < QuestController::QUEST_COUNT; ++id) {
            texts["quest" + std::to_string(id) + "_title"] = "T" + std::to_string(id);
            texts["quest" + std::to_string(id) + "_desc"] = "D" + std::to_string(id) + " {0}";
        }
        // Main quests here: 8 (building, REALTIME) and 20 (CHALLENGE).
        texts["quest8_desclong"] = "L8";
        texts["quest20_desclong"] = "L20";
        useTexts(texts.dump());
        quests = QuestController::build(ig->gameObject(), *ig);
        engine::GameObject* canvas = eng->createObject(OverlayMenu::FULLSCREEN_CANVAS_NAME);
        canvas->addComponent<engine::RectTransform>();
        menu = QuestMenu::build(*canvas);
        ig->questMenu = menu;
        eng->step(0);
    }
    // Returns the label texts of the HUD rows. Rows dropped by a rebuild can still be among the
    // grid's children, so destroyed ones are skipped. Child 0 of a row is its label and child 1
    // its marker.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (engine::GameObject* row : hud->questElementsGrid->children())
            if (!row->isDestroyed()) out.push_back(row->child(0)->getComponent<engine::RichText>()->text);
        return out;
    }
    // Returns the cards in display order. The list parent also holds header texts, which have no
    // QuestElement and are left out.
    std::vector<QuestElement*> cards() const {
        std::vector<QuestElement*> out;
        for (engine::GameObject* o : menu->questListParent->children())
            if (auto* e = o->getComponent<QuestElement>(); e && !o->isDestroyed()) out.push_back(e);
        return out;
    }
    QuestController* quests = nullptr;
    QuestMenu* menu = nullptr;
};

TEST_F(QuestScreenTest, HudRowsShowOpenMainQuestsAndTheCounterCountsEveryClaimableOne) {
    const auto& table = QuestController::questTrigger();
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.questConfigs.at(8).stages[0].threshold = 1000; });
    me().statistic.maxReachedBuildingLevel = {1234};  // a farm level far past 1,000
    // The shown progress is capped at the threshold, so level 1234 reads 1000/1000, and green
    // marks a stage that is reached. The number has no thousands separator.
    EXPECT_EQ(QuestController::queueRowText(table[8]), "D8 1000 <color=green>(1000/1000)");
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.questConfigs.at(8).stages[0].threshold = 50; });
    me().statistic.maxReachedBuildingLevel = {12};
    EXPECT_EQ(QuestController::queueRowText(table[8]), "D8 50 <color=#FFD647>(12/50)");

    // Nothing claimable: two rows (8, 20), the counter hidden, the button plain; 20's marker shows.
    quests->getAvailableQuestTriggers();
    // Asking for the available quests rebuilds the HUD rows, and the frame has to run before they
    // are inspected.
    eng->step(0);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_FALSE(hud->claimableQuestNumber->gameObject().activeSelf());
    EXPECT_FALSE(hud->questButton->isHighlighted());
    for (engine::GameObject* row : hud->questElementsGrid->children())
        if (!row->isDestroyed()) {
            // The search from position 0 is a prefix test: the marker has to be active exactly on
            // the row whose text starts with D20, the challenge.
            EXPECT_EQ(row->child(1)->activeSelf(),
                      row->child(0)->getComponent<engine::RichText>()->text.rfind("D20", 0) == 0);
        }

    // One claimable quest that is no main quest: counted, no row of its own.
    me().statistic.roundsAlive = 10;
    // Ten rounds reach the threshold of quest 0, which has no long description. It therefore
    // raises the counter to 1 while the rows stay at two.
    quests->getAvailableQuestTriggers();
    eng->step(0);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(hud->claimableQuestNumber->gameObject().activeSelf());
    EXPECT_EQ(hud->claimableQuestNumber->label()->text, "1");
    EXPECT_TRUE(hud->questButton->isHighlighted());
}

TEST_F(QuestScreenTest, TheScreenShowsTheTabsCardsAndMarkers) {
    me().statistic.currentCityCount = 10;  // challenge 20 claimable
    me().queststages[8] = 0;               // main quest 8 fully claimed: no card
    me().statistic.roundsAlive = 7;
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.questConfigs.at(0).stages[0].threshold = 10; });
    menu->open(false);
    eng->step(0);
    // Each indicator speaks for its own tab. Challenge 20 is at 10/10 and can be claimed, while
    // quest 0 is at 7/10, so the quests indicator stays off.
    EXPECT_TRUE(menu->challengesAvailableIndicator->activeSelf());
    EXPECT_FALSE(menu->questsAvailableIndicator->activeSelf());
    for (QuestElement* card : cards()) EXPECT_NE(card->questTrigger->id, 8);

    // True selects the challenges tab and false the quests tab, where the screen was until now.
    menu->switchView(true);
    eng->step(0);
    const auto shown = cards();
    ASSERT_FALSE(shown.empty());
    // Every challenge but 20 is an achievement; 20 is the main card first, golden, claim button shown.
    EXPECT_EQ(shown.front()->questTrigger->id, 20);
    EXPECT_TRUE(shown.front()->goldenHyperBorder->activeSelf());
    EXPECT_TRUE(shown.front()->claimButton->gameObject().activeSelf());

    // A tab whose quests are all main quests shows no achievements header.
    for (int32_t id = 0; id < QuestController::QUEST_COUNT; ++id)
        if (id != 20) me().queststages[static_cast<size_t>(id)] = 0;
    // The record was edited directly, without an answer from the server, so the screen has to be
    // told to rebuild its cards.
    menu->redisplay();
    eng->step(0);
    int texts = 0;
    // A child without a QuestElement is a header, so this counts the headers that are left.
    for (engine::GameObject* o : menu->questListParent->children())
        if (!o->isDestroyed() && !o->getComponent<QuestElement>()) ++texts;
    EXPECT_EQ(texts, 1);  // the challenges header alone
}

TEST_F(QuestScreenTest, ProgressBarAndAchievementCardAndIcons) {
    me().statistic.roundsAlive = 7;
    // The card is created without going through the menu. It does not follow the record by itself,
    // so setInfo is called again after each change below.
    auto* card = eng->instantiate(QuestElement::ACHIEVEMENT_TEMPLATE, menu->questListParent)
                     ->getComponent<QuestElement>();
    const auto& table = QuestController::questTrigger();
    card->setInfo(table[0], false);
    EXPECT_FLOAT_EQ(card->progressSlider->value(), 0.7f);
    EXPECT_EQ(card->progressValue->label()->text, "7/10");
    EXPECT_TRUE(card->progressSlider->gameObject().activeSelf());
    EXPECT_FALSE(card->claimButton->gameObject().activeSelf());
    me().statistic.roundsAlive = 10;
    card->setInfo(table[0], false);
    EXPECT_FALSE(card->progressSlider->gameObject().activeSelf());  // the claim button takes its place
    EXPECT_TRUE(card->claimButton->gameObject().activeSelf());
    // The fraction is cut off, not rounded, so 7.9 shows as 7 and a stage just short of its
    // threshold does not look finished.
    EXPECT_EQ(QuestElement::progressText(7.9, 10), "7/10");
    // The count is for the icons that fly on a claim: 1000 of a local resource gives five, and 50
    // of a global one is too little for a single icon.
    EXPECT_EQ(QuestElement::flyCount(1000, QuestElement::LOCAL_ICONS_PER), 5);
    EXPECT_EQ(QuestElement::flyCount(50, QuestElement::GLOBAL_ICONS_PER), 0);
    // A stage past the tier sprites shows the last one.
    g->uiStorage->questTierSprites = {"tier0", "tier1"};
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.questConfigs.at(0).stages.assign(4, ConfigManager::QuestStageConfig{10, {}, {}, {}});
    });
    // With stage 2 claimed the next index is 3, but the two sprites have indexes 0 and 1, so the
    // index is held at 1.
    me().queststages[0] = 2;
    card->setInfo(table[0], false);
    EXPECT_EQ(card->questIcon->spriteName, "tier1");
}

TEST_F(QuestScreenTest, ClaimRulesAskForAFullStorageAndReportAMissingCapital) {
    using Check = QuestElement::ClaimCheck;
    // The exact free space for wood. A reward of this size still fits and one unit more has to
    // ask, which pins the comparison to its boundary.
    const float room =
        capital().getStorageCapacity() - capital().getLocalResourceStorage(LocalResource::WOOD);
    struct Case {
        const char* name;
        std::vector<ResourceAmount<LocalResource>> local;
        Check want;
    };
    const Case cases[] = {
        {"no local rewards", {}, Check::CLAIM_NOW},
        {"wood that fits", {{LocalResource::WOOD, room}}, Check::CLAIM_NOW},
        {"wood above the capacity", {{LocalResource::WOOD, room + 1}}, Check::ASK_STORAGE_FULL},
        {"food is never checked", {{LocalResource::FOOD, 1e9f}}, Check::CLAIM_NOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigManager::QuestStageConfig stage{10, {}, {}, c.local};
        EXPECT_EQ(QuestElement::checkClaim(stage), c.want);
    }
    capital().iCa = false;
    // One unit of wood would fit, so the missing capital alone decides the result.
    EXPECT_EQ(QuestElement::checkClaim({10, {}, {}, {{LocalResource::WOOD, 1}}}), Check::NO_CAPITAL);
}

// Follows a successful claim from the button press to the redisplayed screen. The claim is settled
// by the server's answer, so the reward and the city count are set up twice, once for the client
// and once in the served JSON.
TEST_F(QuestScreenTest, AClaimPostsItsBodyAndTheAnswerUpdatesStagesStoragesAndScreen) {
    // Quest 20 (cities) at its threshold with a gold reward: the served record agrees.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.questConfigs.at(20).stages[0].globalResourceRewards = {{GlobalResource::GOLD, 100}};
    });
    auto record = routes->record();
    record["statistic"]["currentCityCount"] = 10;
    record["queststages"] = std::vector<int32_t>(56, -1);
    for (auto& quest : config["quests"])
        quest["stages"] =
            nlohmann::json::array({{{"threshold", 10},
                                    {"dependencies", nlohmann::json::array()},
                                    {"globalResourceRewards", {{{"resourceID", 0}, {"amount", 100}}}},
                                    {"localResourceRewards", nlohmann::json::array()}}});
    // The routes take the configuration when they are constructed, so they are built anew, and
    // installing them makes the world server answer from this record.
    routes = std::make_unique<testserver::ActionRoutes>(
        record, config, testserver::ActionRoutes::Settings{[] { return ActionFixtureClock::now(); }});
    routes->install(servers->worldServer());
    me().statistic.currentCityCount = 10;
    // Read before the claim, so that the check after the answer compares against the amount
    // without the reward.
    const float gold = ResourceManager::getGlobalResStorage(GlobalResource::GOLD);
    menu->switchView(true);
    menu->open(false);
    eng->step(0);
    QuestElement* card = cards().front();
    ASSERT_EQ(card->questTrigger->id, 20);
    int updates = 0;
    // The returned handle is kept in a variable for the rest of the test, so the counter stays
    // subscribed while the answer arrives.
    auto counted = QuestController::questUpdate.subscribe([&updates] { ++updates; });
    card->onClaimButtonPressed();
    // The button locks as soon as it is pressed, which keeps a second press from posting the same
    // stage again while the answer is pending.
    EXPECT_FALSE(card->claimButton->button()->interactable);
    EXPECT_EQ(me().queststages[20], -1);  // nothing changes before the answer
    EXPECT_EQ(analytics().back(),
              (platform::FakeAnalytics::Event{"claimQuest", {{"type", int64_t{20}}, {"lvl", int64_t{0}}}}));
    ASSERT_TRUE(waitForAnswers("claimQuest", 1));
    // Item1 is the quest id and Item2 the index of the claimed stage, here the first one, 0.
    EXPECT_EQ(bodies("claimQuest").front(), (nlohmann::json{{"Item1", 20}, {"Item2", 0}}));
    // An answer having arrived does not mean that it has been applied. The test runs on until the
    // update event fires and then reads the stages and storages.
    ASSERT_TRUE(pumpUntil([&] { return updates == 1; }));
    EXPECT_EQ(me().queststages[20], 0);
    EXPECT_NEAR(ResourceManager::getGlobalResStorage(GlobalResource::GOLD), gold + 100, 1.0);
    for (QuestElement* c : cards()) EXPECT_NE(c->questTrigger->id, 20);  // redisplayed without it
    EXPECT_EQ(routes->record()["queststages"][20], 0);
}

// A world with fewer quests than the table, and a record with fewer stages, are read as before
// (missing configuration: fully claimed; missing stage: none claimed) and reported once per scene.
TEST_F(QuestScreenTest, ShortQuestTablesAreReportedOncePerScene) {
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.questConfigs.resize(50); });
    me().queststages.resize(40);
    const auto& table = QuestController::questTrigger();
    // Quest 52 lies past the 50 configured quests and counts as finished. Quest 45 is configured
    // but lies past the 40 stored stages, so it starts at stage 0.
    EXPECT_TRUE(table[52].claimedAllStages());
    EXPECT_EQ(table[45].getNextStageIndex(), 0);
    const auto quoting = [this] {
        int n = 0;
        for (const auto& r : reports()) n += r.message.find("quests: ") != std::string::npos ? 1 : 0;
        return n;
    };
    // Reports made before this point, by the fixture's own controller or by the reads above, are
    // subtracted later.
    const int before = quoting();
    engine::GameObject* scene = eng->createObject("AnotherScene");
    QuestController::build(*scene, *ig);
    eng->step(0);
    // Each step is long enough to trigger a rebuild, so the short tables are met several times in
    // the new scene and still add just two reports.
    for (int i = 0; i < 3; ++i) eng->step(QuestController::REBUILD_SECONDS);
    EXPECT_EQ(quoting() - before, 2);  // the configuration and the record, once each
}

TEST_F(QuestScreenTest, ARefusedClaimLeavesTheCardDisabledUntilTheNextRedisplay) {
    me().statistic.currentCityCount = 10;  // challenge 20 claimable on the client, not on the server
    auto served = routes->record();
    served["queststages"] = std::vector<int32_t>(56, -1);
    // The served record has no claimed stages and is not given the ten cities, so the server
    // refuses what the client believes is claimable.
    routes->setRecord(served);
    menu->switchView(true);
    menu->open(false);
    eng->step(0);
    QuestElement* card = cards().front();
    ASSERT_EQ(card->questTrigger->id, 20);
    card->onClaimButtonPressed();
    ASSERT_TRUE(waitForAnswers("claimQuest", 1));
    EXPECT_EQ(me().queststages.at(20), -1);
    // A refusal does not redisplay the screen, so nothing has unlocked the button yet.
    EXPECT_FALSE(card->claimButton->button()->interactable);
    menu->redisplay();
    eng->step(0);
    // The card is fetched again because the redisplay builds new ones, and the old pointer must
    // not be used after it.
    EXPECT_TRUE(cards().front()->claimButton->button()->interactable);
}

TEST_F(QuestScreenTest, AFullStorageAsksBeforeTheClaimAndAMissingCapitalIsReported) {
    // Quest 20 claimable, its stage giving more wood than the capital's storage holds.
    const float room =
        capital().getStorageCapacity() - capital().getLocalResourceStorage(LocalResource::WOOD);
    // The lambda takes room by value. The reward is one unit above the free space, the smallest
    // that brings up the question.
    ConfigManager::editTables([room](ConfigManager::Tables& t) {
        t.questConfigs.at(20).stages[0].localResourceRewards = {{LocalResource::WOOD, room + 1}};
    });
    me().statistic.currentCityCount = 10;
    menu->switchView(true);
    menu->open(false);
    eng->step(0);
    QuestElement* card = cards().front();
    ASSERT_EQ(card->questTrigger->id, 20);
    card->onClaimButtonPressed();
    EXPECT_TRUE(g->confirmPopUp->isOpen());
    EXPECT_TRUE(card->claimButton->button()->interactable);  // nothing sent yet
    // Stands in for the player confirming the pop-up. This is the point where the claim is posted
    // and the button locks.
    g->confirmPopUp->onFinish(true);
    EXPECT_FALSE(card->claimButton->button()->interactable);
    ASSERT_TRUE(waitForAnswers("claimQuest", 1));

    // Without a capital: reported, and claimed all the same.
    menu->redisplay();
    eng->step(0);
    // Cleared after the redisplay and right before the press, so the claim itself is what meets
    // the missing capital.
    capital().iCa = false;
    cards().front()->onClaimButtonPressed();
    EXPECT_FALSE(g->confirmPopUp->isOpen());
    // The count covers the whole test: the first claim's answer plus this one.
    ASSERT_TRUE(waitForAnswers("claimQuest", 2));
    bool reported = false;
    for (const auto& r : reports()) reported = reported || r.message == "WEDGE DU MULLUCKE";
    EXPECT_TRUE(reported);
}

// Three requests are out, with counters 0, 1 and 2. Accepting answer 1 makes the older 0 obsolete
// while 2 still counts. The check itself moves the mark forward, so the order of these three calls
// matters.
TEST(QuestOrder, AnswersApplyInRequestOrder) {
    QuestController c;
    EXPECT_FALSE(c.processesOnlyNewestAnswer());
    for (int i = 0; i < 3; ++i) c.getNextRequestCounter();
    EXPECT_TRUE(c.isAnswerStillRelevant(1));
    EXPECT_FALSE(c.isAnswerStillRelevant(0));
    EXPECT_TRUE(c.isAnswerStillRelevant(2));
}

// Checks the gates for buildings, research and units against a tutorial's single allowance of each
// kind. Without a tutorial everything passes; with one, a kind that has no allowance is blocked
// entirely.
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
        // A new engine for each case keeps a tutorial installed by one case from reaching the
        // next. It has to exist before the gates are asked.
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
