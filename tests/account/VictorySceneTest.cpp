/*
 * Checks the scene that shows how a finished world ended: first its static rules on plain values,
 * then the built scene fed by the local test servers. SetUp registers one world with seven players
 * and waits until the chart holds the signed-in player, number 7. A click on a player asks the
 * server for a statistic and the answer adds the line later, so tests pump the engine before they
 * look. The chart's state is spread over activePlayerStatistics, _playersInList and _colorsUsed,
 * which must agree after each change.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AccountFixture.h"
#include "account/EEScript.h"
#include "account/HistoryElement.h"
#include "account/VictoryScene.h"
#include "account/WH.h"
#include "core/net/NetworkManager.h"
#include "engine/GameObject.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RichText.h"
#include "testserver/WorldListRoutes.h"

namespace {

using json = nlohmann::json;
using Player = VictoryScene::Player;

// City count and units are derived from the round so that the three values can be told apart in
// the chart: {2, 12} gives 12 points, 2 cities and 4 units in round 2.
json statistic(std::initializer_list<std::pair<int, int>> roundPoints) {
    json list = json::array();
    for (auto [round, points] : roundPoints)
        list.push_back(
            {{"Item1", round},
             {"Item2", {{"points", points}, {"currentCityCount", round}, {"currentUnits", 2 * round}}}});
    return list;
}

// Ranks from 0 upwards come first in rising order, so 0, 1, 3 give users 2, 4, 3. The negative
// ranks -1 and -5 follow, in the order they had in the input.
TEST(VictorySceneRules, PlayersSortWithDefeatedLast) {
    std::vector<Player> players{
        {-1, 1, "a", {}}, {0, 2, "b", {}}, {3, 3, "c", {}}, {1, 4, "d", {}}, {-5, 5, "e", {}}};
    VictoryScene::sortPlayers(players);
    std::vector<int32_t> ids;
    for (const auto& p : players) ids.push_back(p.userId);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 4, 3, 1, 5}));
}

TEST(VictorySceneRules, ChartHeightAndSearch) {
    EXPECT_EQ(VictoryScene::chartHeight(0), 20.0);
    EXPECT_EQ(VictoryScene::chartHeight(19), 20.0);
    EXPECT_EQ(VictoryScene::chartHeight(100), 102.0);
    EXPECT_EQ(VictoryScene::chartHeight(1234), 1260.0);  // 1258.68 -> 1259 -> three places, up
    EXPECT_TRUE(VictoryScene::nameMatches("BigAlice", "al"));
    EXPECT_TRUE(VictoryScene::nameMatches("AL", "al"));
    EXPECT_FALSE(VictoryScene::nameMatches("A", "al"));
    EXPECT_FALSE(VictoryScene::nameMatches("Bob", "al"));
    EXPECT_FALSE(VictoryScene::statisticKey(4));
    EXPECT_EQ(VictoryScene::statisticValue({}, 4), std::nullopt);
}

class VictorySceneTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        me = accounts->addAccount("me");
        net->setMainServerAuth(tokenFor(me));
        routes = std::make_unique<testserver::WorldListRoutes>(*accounts, "127.0.0.1",
                                                               servers->worldServer().port());
        routes->installMain(servers->mainServer());
        json players = json::array();
        std::map<int32_t, json> stats;
        // Players 1 to 6 hold ranks 0 to 5 and player 7 is defeated with -1. Points grow with the
        // id, so player 7 has the highest value, 12 * 7 = 84, which the chart test relies on.
        for (int i = 1; i <= 7; ++i) {
            players.push_back({{"rankPlace", i == 7 ? -1 : i - 1},
                               {"userId", i},
                               {"userName", "player" + std::to_string(i)},
                               {"clanTag", i <= 2 ? json("AA") : json(nullptr)}});
            stats[i] = statistic({{1, 10 * i}, {2, 12 * i}});
        }
        // My statistic here (5, then 9) differs from the one in stats (70, then 84), so a test can
        // tell which answer a number came from. My rank is -1 while my alliance has rank 0.
        json details = {
            {"user",
             {{"rankPlace", -1},
              {"userId", 7},
              {"userName", "player7"},
              {"clanResult", {{"rank", 0}, {"points", 12345}, {"tag", "AA"}, {"name", "Alpha"}}},
              {"statistic", statistic({{1, 5}, {2, 9}})}}},
            {"serverName", "Aurora"},
            {"clans", json::array({{{"rank", 1}, {"points", 50}, {"tag", "BB"}, {"name", "Beta"}},
                                   {{"rank", 0}, {"points", 12345}, {"tag", "AA"}, {"name", "Alpha"}},
                                   {{"rank", -1}, {"points", 1}, {"tag", "CC"}, {"name", "Gone"}}})},
            {"players", players}};
        routes->addFinishedWorld(
            me,
            {{"serverID", 42}, {"finishedAt", 1000}, {"name", "Aurora"}, {"userStats", {{"rankPlace", 0}}}},
            details, stats);
        // This static id tells the scene which world to show. It is set before the scene is built,
        // because the scene starts its requests without a further call from here.
        VictoryScene::oberserver_gameserverID = 42;
        wh = WH::buildScene(*eng);
        scene = wh->victoryScene;
        ASSERT_TRUE(pumpUntil([&] { return scene->activePlayerStatistics.size() == 1; }));
    }

    std::vector<int32_t> chartIds() const {
        std::vector<int32_t> ids;
        for (const auto& p : scene->_playersInList) ids.push_back(p.userId);
        return ids;
    }

    int64_t me = 0;
    std::unique_ptr<testserver::WorldListRoutes> routes;
    WH* wh = nullptr;
    VictoryScene* scene = nullptr;
};

TEST_F(VictorySceneTest, ResultAndGrids) {
    EXPECT_EQ(scene->titleText->text.rfind("<color=#FFE37C>", 0), 0u)
        << "the alliance won though I was defeated";
    EXPECT_EQ(scene->background->spriteName, scene->winBg);
    // 9 comes from the user's statistic in the details. The two places are the stored ranks plus
    // one: 0 becomes 1 for the alliance, and my -1 becomes 0.
    EXPECT_EQ(scene->highestPowerValue->text, "9");
    EXPECT_EQ(scene->yourVellmarkRankValue->text, "1");
    EXPECT_EQ(scene->yourRankValue->text, "0");
    // Alliances with a negative rank are not listed; mine is marked.
    ASSERT_EQ(scene->vellmarksGridParent->childCount(), 2);
    // The server lists Beta first, but rank 0 puts Alpha on top. 12345 points are shortened to
    // 12.3k while 50 stays as it is.
    EXPECT_EQ(scene->vellmarksGridParent->child(0)->child(2)->getComponent<engine::RichText>()->text,
              std::string(VictoryScene::ConstColorIfMyself) + "Alpha [AA] 12.3k");
    EXPECT_EQ(scene->vellmarksGridParent->child(1)->child(2)->getComponent<engine::RichText>()->text,
              "Beta[BB] 50");
    ASSERT_EQ(scene->playersGridParent->childCount(), 7);
    EXPECT_EQ(scene->playersGridParent->child(6)->child(2)->getComponent<engine::RichText>()->text,
              std::string(VictoryScene::ConstColorIfMyself) + "player7");
    EXPECT_TRUE(scene->playersGridParent->child(6)->child(1)->child(3)->activeSelf()) << "defeat mark";
    EXPECT_EQ(scene->playersGridParent->child(3)->child(0)->getComponent<engine::RichText>()->text, "4.");
    EXPECT_EQ(chartIds(), (std::vector<int32_t>{7}));
}

// The result with its two rankings and the chart page, at a phone's and a wide phone's size: nothing
// off screen, overlapping or cut off.
TEST_F(VictorySceneTest, ResultAndChartPassTheLayoutCheckAtBothSizes) {
    const auto expectLaidOut = [this] {
        for (const auto& [w, h] : {std::pair{1280, 720}, {2400, 1080}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const auto findings = engine::LayoutCheck::run(*eng, w, h);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    };
    {
        SCOPED_TRACE("result");
        expectLaidOut();
    }
    scene->swapMode(true);
    eng->step(0);
    SCOPED_TRACE("chart");
    expectLaidOut();
}

// The chart starts with player 7, so four of five places are free for six different ids. At the
// time of the clicks none of the new players is in the list yet, so the limit and the check for
// duplicates must also hold when the answers arrive.
TEST_F(VictorySceneTest, RapidClicksNeverAddASixthOrADuplicatePlayer) {
    // All clicks happen before any answer arrives.
    for (int id : {1, 2, 2, 3, 4, 5, 6}) scene->onPlayerElementClicked(id);
    ASSERT_TRUE(pumpUntil([&] { return scene->activePlayerStatistics.size() == 5; }));
    ASSERT_TRUE(waitForAnswersHandled());  // the late answers too
    EXPECT_EQ(scene->activePlayerStatistics.size(), 5u);
    auto ids = chartIds();
    // Sorted first because the answers may come in any order and std::unique only finds equal
    // neighbours.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "no player twice";
    EXPECT_EQ(scene->chart->categories().size(), 5u);
    EXPECT_EQ(scene->selectableEntitiesGrid->childCount(), 5);
}

TEST_F(VictorySceneTest, FreedColourSlotGoesToTheNextPlayer) {
    for (int id : {1, 2}) {
        scene->onPlayerElementClicked(id);
        // Waiting after each click fixes the order, so player 1 gets slot 1 and player 2 slot 2.
        ASSERT_TRUE(pumpUntil([&] { return scene->_playersInList.back().userId == id; }));
    }
    EXPECT_EQ(scene->_colorsUsed, (std::array<int32_t, 5>{7, 1, 2, -1, -1}));
    // Removing player 1's chip frees slot 1.
    engine::GameObject* chip = scene->selectableEntitiesGrid->child(1);
    ASSERT_EQ(chip->getComponent<EEScript>()->userID, 1);
    chip->getComponent<EEScript>()->onClick();
    EXPECT_EQ(scene->_colorsUsed, (std::array<int32_t, 5>{7, -1, 2, -1, -1}));
    scene->onPlayerElementClicked(3);
    ASSERT_TRUE(pumpUntil([&] { return scene->_playersInList.back().userId == 3; }));
    EXPECT_EQ(scene->_colorsUsed, (std::array<int32_t, 5>{7, 3, 2, -1, -1}));
    EXPECT_EQ(scene->activePlayerStatistics.back().second, 1);
    // Chart categories are named by position in the list, not by user: the list is now 7, 2, 3, so
    // "player2" is user 3 and has the material of slot 1.
    EXPECT_EQ(scene->chart->category("player2")->style.material, scene->_entityLines[1].lineMaterial);
}

TEST_F(VictorySceneTest, ChartShowsTheChosenStatisticAndPrintsInTheSnapshot) {
    scene->swapMode(true);
    EXPECT_EQ(scene->chart->verticalViewSize(), 86.0);  // 84 * 1.02 = 85.68 -> 86
    // Player 6 peaks at 72, below my 84, so the view keeps its height.
    scene->onPlayerElementClicked(6);
    ASSERT_TRUE(pumpUntil([&] { return scene->_playersInList.size() == 2; }));
    EXPECT_EQ(scene->chart->verticalViewSize(), 86.0);
    scene->swapGraphStatistic(2);
    // Statistic 2 is the units, at most 4 here; 4 * 1.02 is under the minimum, so the view is 20
    // high. "player1" below is the second chart entry, user 6.
    EXPECT_EQ(scene->chart->verticalViewSize(), 20.0);
    const auto* line = scene->chart->category("player1");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points, (std::vector<std::pair<double, double>>{{1, 2}, {2, 4}}));
    scene->swapGraphStatistic(4);  // no statistic: nothing changes
    EXPECT_EQ(scene->currentStatValue, 2);
    eng->step(0);
    EXPECT_NE(engine::SceneSnapshot::capture(*eng).find("label \"view 0..20; player0"), std::string::npos);
}

TEST_F(VictorySceneTest, SearchIgnoresCaseAndShortNames) {
    // Upper case against lower-case names; the text fits player1 alone.
    scene->searchPlayer->setText("YER1");
    scene->onSearchButtonPressed(false);
    eng->step(0);
    ASSERT_EQ(scene->playersGrid->childCount(), 1);
    scene->onSearchButtonPressed(true);
    eng->step(0);
    EXPECT_EQ(scene->playersGrid->childCount(), 7);
}

// The script is set after SetUp, so my own statistic has loaded normally and this click gets the
// bad answer: a number where a list belongs. Waiting for the report and then for the remaining
// answers shows that nothing was added late.
TEST_F(VictorySceneTest, UnreadableStatisticAddsNothing) {
    servers->mainServer().script("getMatchDetailsForUser",
                                 testserver::RouteScript::answer(200, "{\"statistic\": 5}"));
    scene->onPlayerElementClicked(2);
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("player statistic") > 0; }));
    ASSERT_TRUE(waitForAnswersHandled());
    EXPECT_EQ(chartIds(), (std::vector<int32_t>{7}));
}

TEST(MatchHistoryRows, NewestFirst) {
    std::string error;
    auto entries = HistoryElement::readHistory(
        json::parse(
            R"([{"serverID":1,"finishedAt":5},{"serverID":2,"finishedAt":9},{"serverID":3,"finishedAt":7}])"),
        &error);
    ASSERT_TRUE(entries) << error;
    HistoryElement::sortEntries(*entries);
    EXPECT_EQ((std::vector<int32_t>{(*entries)[0].serverID, (*entries)[1].serverID, (*entries)[2].serverID}),
              (std::vector<int32_t>{2, 3, 1}));
    // An object instead of a list gives no entries; the error pointer may be left out.
    EXPECT_FALSE(HistoryElement::readHistory(json::parse(R"({"serverID":1})")));
}

}  // namespace
