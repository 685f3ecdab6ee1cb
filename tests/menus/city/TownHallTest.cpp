/*
 * Drives the town hall screen through taps and direct calls, and checks what it shows and what it
 * sends to the world server. A test puts a queue, account, configuration or storage into the
 * model, then opens or redisplays the screen or steps the clock, since the widgets are compared
 * after one of these. Helpers turn slots and gain rows into plain strings, so that one comparison
 * covers content, order and count. Upgrades, cancels and gem finishes are followed from the button
 * to the request and the changed model. Within a test the model and the tables keep earlier
 * changes, so the order of the steps matters.
 */
#include "menus/city/TownHallScript.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "TownHallFixture.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "menus/city/BuildingCardScript.h"
#include "world/actions/BuildingController.h"
#include "world/model/ResourceManager.h"

namespace {

using Entry = std::tuple<BuildingType, int32_t, int64_t>;
// One day in milliseconds (24 x 3,600 x 1,000), the unit of the engine clock and of the queue's
// end times.
constexpr int64_t DAY = 86'400'000;

class TownHallTest : public TownHallFixture {
protected:
    // Gives the queue slots as a list such as "filled,locked,locked", from whichever of a slot's
    // children 0 to 2 is active. Two active children would run together as "freefilled", so a slot
    // showing two states at once fails the comparison too.
    std::string slotsShown() const {
        std::string out;
        for (engine::GameObject* slot : th().slots()) {
            if (!out.empty()) out += ",";
            const char* names[] = {"locked", "free", "filled"};
            for (int32_t c = 0; c < 3; ++c)
                if (slot->child(c)->activeSelf()) out += names[c];
        }
        return out;
    }
    // The cards are indexed by the numeric value of the building type. at() throws for a type
    // beyond the list instead of reading past its end.
    BuildingCardScript& card(BuildingType type) const {
        return *th().buildingCards.at(static_cast<size_t>(type));
    }
    // Name, current and new value of each gain row; the points row as its value.
    std::vector<std::string> gains() const {
        std::vector<std::string> out;
        for (engine::GameObject* row : th().gainRows()) {
            // The points row is told apart by its shape: three children, the last without children
            // of its own. In the other rows child 2 holds the current value as its own text and
            // the new value in its child 1, which gives "FOOD 600/h -> 900/h".
            if (row->childCount() == 3 && !row->child(2)->childCount())
                out.push_back(text(row->child(2)));
            else
                out.push_back(text(row->child(1)) + " " + text(row->child(2)) + " -> " +
                              plain(text(row->child(2)->child(1))));
        }
        return out;
    }
    // Writes the balance straight into the model, with no server message. The update time moves to
    // now as well, so that the amount is dated at the moment it is set.
    void setDiamonds(float diamonds) {
        auto& storage = me().playerResources.global_resource_storage;
        storage[static_cast<size_t>(GlobalResource::DIAMOND)] = diamonds;
        me().playerResources.last_update_realtime = eng->nowMs();
    }
};

// The head of the queue has its own panel, so the slots stand for the entries behind it. With
// premium length 5 there are four slots: three queued entries are the head, two filled slots and
// two free ones. Length 1 leaves no slot at all. Without premium the same length 5 has no effect:
// there is one usable slot, followed by two locked ones.
TEST_F(TownHallTest, QueueSlotsByPremiumAndQueueLength) {
    struct Case {
        const char* name;
        bool premium;
        int32_t premiumLength;
        size_t queued;
        const char* slots;
    };
    const Case cases[] = {
        {"without premium, empty queue", false, 5, 0, "free,locked,locked"},
        {"without premium, two queued", false, 5, 2, "filled,locked,locked"},
        {"premium", true, 5, 3, "filled,filled,free,free"},
        {"premium of length 1", true, 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An end time of 0 lies in the past and stands for an account without premium.
        setAccount({{"premiumUntil", c.premium ? eng->nowMs() + DAY : 0}});
        ConfigManager::editTables(
            [&](ConfigManager::Tables& t) { t.premiumBuildingQueueLength = c.premiumLength; });
        std::vector<Entry> queue;
        // The entries are consecutive levels from 2 up that end one minute apart, so the first one
        // is the head.
        for (size_t i = 0; i < c.queued; ++i)
            queue.emplace_back(BuildingType::LUMBERJACK, 2 + static_cast<int32_t>(i),
                               eng->nowMs() + 60'000 * (1 + i));
        useCapitalQueue(queue);
        th().redisplay();
        EXPECT_EQ(slotsShown(), c.slots);
        // The panel of the running building and the total time go together, and the "nothing is
        // built" panel is their opposite. One queued entry is enough to switch all three.
        EXPECT_EQ(th().buildingBeingBuiltParent->activeSelf(), c.queued > 0);
        EXPECT_EQ(th().noBuildingBeingBuiltParent->activeSelf(), c.queued == 0);
        EXPECT_EQ(th().totalTimeLeft->gameObject().parent()->activeSelf(), c.queued > 0);
    }
    // A locked slot's button opens the shop at the premium offer.
    setAccount({});
    useCapitalQueue({});
    openTownHall();
    // With an empty queue and no premium, slot 0 is free, so slot 1 is the first locked one.
    tap(*th().slots().at(1)->child(TownHallScript::LOCKED_SLOT));
    EXPECT_TRUE(ig->shopMenu->isOpen());
    EXPECT_FALSE(th().isOpen());
    EXPECT_EQ(ig->shopMenu->cardScrollRect->horizontalNormalizedPosition(), 0.0f);  // the offers
}

// The farm stands at level 3 with levels 4 and 5 queued, which puts two entries of one building in
// line. A later level builds on the earlier one, so the cancel button belongs to the last entry
// and moves to the head once that entry is gone.
TEST_F(TownHallTest, TwoQueuedUpgradesOfOneBuildingAndTheCancelOfTheLast) {
    const int64_t now = eng->nowMs();
    setAccount({{"premiumUntil", now + DAY}});
    useCapitalQueue({{BuildingType::FARM, 4, now + 60'000}, {BuildingType::FARM, 5, now + 120'000}}, 3);
    openTownHall();
    EXPECT_EQ(plain(text(th().buildingInUpgradeLevel)), "Lvl. 3 to Lvl. 4");
    // The head cannot be cancelled while level 5 waits behind it.
    EXPECT_FALSE(th().buildingInUpgradeDeleteButton->activeSelf());
    // Slot 0 holds the second entry, because the head is shown outside the slots.
    engine::GameObject* filled = th().slots().at(0)->child(TownHallScript::FILLED_SLOT);
    EXPECT_EQ(plain(text(filled->child(TownHallScript::FILLED_LEVEL))), "Lvl. 5");
    EXPECT_TRUE(filled->child(TownHallScript::FILLED_CANCEL)->activeSelf());
    // The head ends after 60 s and the whole queue after 120 s. The total is the end of the last
    // entry, not the sum of the two end times.
    EXPECT_EQ(text(th().buildingTimeLeft), Utils::formatTime(60'000));
    EXPECT_EQ(text(th().totalTimeLeft), Utils::formatTime(120'000));
    // The indicator counts the queued levels too: the farm will be at 5, its last level, although
    // it is still at 3.
    EXPECT_FALSE(card(BuildingType::FARM).upgradeableIndicator->activeSelf());
    EXPECT_TRUE(card(BuildingType::LUMBERJACK).upgradeableIndicator->activeSelf());

    // After both upgrades the farm is at its last level: no costs, button or points.
    tapCard(BuildingType::FARM);
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(text(th().currentLevel), "Lvl. 5");
    EXPECT_TRUE(th().maxxedOutIndicator->activeSelf());
    EXPECT_FALSE(th().costGrid->parent()->activeSelf());
    EXPECT_FALSE(th().upgradeButton->gameObject().activeSelf());
    // At the last level there is no next value, so the row repeats the current one on both sides,
    // and the points row is left out.
    EXPECT_EQ(gains(), (std::vector<std::string>{"FOOD 1300/h -> 1300/h"}));
    th().closePopup();

    tap(*filled->child(TownHallScript::FILLED_CANCEL));
    EXPECT_EQ(capital().buildingInUpgrade.size(), 2u);  // until the answer
    ASSERT_TRUE(waitForAnswers("cancelBuildingUpgrade", 1));
    // Item2 is the farm's index 0 and Item3 the level of the cancelled entry. The entry is named
    // by its level and not by its place in the queue.
    EXPECT_EQ(bodies("cancelBuildingUpgrade"),
              (std::vector<nlohmann::json>{{{"Item1", "12-7"}, {"Item2", 0}, {"Item3", 5}}}));
    EXPECT_EQ(capital().buildingInUpgrade.size(), 1u);
    EXPECT_TRUE(th().buildingInUpgradeDeleteButton->activeSelf());  // the head is now the last entry
}

// A card is unlocked when a stage of its quest was claimed or when the next stage is not blocked.
// It is highlighted when the next stage is available and its threshold lies above the building's
// level, up to 10. The farm is at level 2 here: with stage 0 claimed the next threshold is 2 and
// gives no highlight, while with stage 1 claimed it is 3 and does.
TEST_F(TownHallTest, CardsLockAndHighlightByTheQuestsRankPointsAndTutorial) {
    // Quest 8 is the farm's, 11 the wall's; their stage thresholds are the levels 1 to 5.
    struct Case {
        const char* name;
        int32_t farmStage;      // last claimed stage of quest 8
        bool farmBlocked;       // quest 8's next stage waits for an unclaimed stage of quest 0
        int64_t farmThreshold;  // of quest 8's stage 2, when set
        int32_t rankPoints;
        bool tutorialAllowsFarm;  // a tutorial runs that allows only the farm
        bool farmUnlocked, farmHighlighted, wallUnlocked;
    };
    const Case cases[] = {
        {"blocked and never claimed", -1, true, 0, 0, false, false, false, false},
        {"claimed, next stage blocked", 0, true, 0, 0, false, true, false, false},
        {"available, next threshold is the level", 0, false, 0, 0, false, true, false, false},
        {"available, next threshold above the level", 1, false, 0, 0, false, true, true, false},
        {"threshold 10", 1, false, 10, 0, false, true, true, false},
        {"threshold 11", 1, false, 11, 0, false, true, false, false},
        {"wall at 5,000 points", 0, false, 0, 5000, false, true, false, false},
        {"wall at 5,001 points", 0, false, 0, 5001, false, true, false, true},
        {"tutorial", 0, false, 0, 0, true, true, true, false},
    };
    openTownHall();
    // The next threshold (3) must lie above the level after the queued upgrades too.
    useCapitalQueue({{BuildingType::FARM, 3, eng->nowMs() + 60'000}});
    me().queststages[8] = 1;
    th().redisplay();
    // The queue brings the farm from 2 to 3, so the threshold 3 is already covered by the upgrade
    // under way.
    EXPECT_FALSE(card(BuildingType::FARM).button->isHighlighted());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useCapitalQueue({});
        ConfigManager::editTables([&](ConfigManager::Tables& t) {
            auto& farm = t.questConfigs.at(8).stages;
            // The tables keep the changes of the previous case, so old blocks are removed before
            // this case sets its own.
            for (auto& stage : farm) stage.dependencies.clear();
            // The stage after the last claimed one is the one that counts. For a farm never
            // claimed, -1 + 1 gives stage 0.
            if (c.farmBlocked) farm.at(static_cast<size_t>(c.farmStage + 1)).dependencies = {{0, 0}};
            // A 0 in the table means the usual threshold 3.
            farm.at(2).threshold = c.farmThreshold ? c.farmThreshold : 3;
            // The wall's own quest never unlocks it here.
            for (auto& stage : t.questConfigs.at(11).stages) stage.dependencies = {{0, 0}};
        });
        me().queststages[8] = c.farmStage;
        // With its quest never claimed and blocked, the wall depends on the rank points alone:
        // 5,000 are not enough, 5,001 are.
        me().queststages[11] = -1;
        me().rank_points = c.rankPoints;
        // Only the last case runs a tutorial, which the checks after the table still use.
        if (c.tutorialAllowsFarm)
            TutorialAllowances{.building = static_cast<int32_t>(BuildingType::FARM)}.install(*eng);
        th().redisplay();
        BuildingCardScript& farm = card(BuildingType::FARM);
        // ifBuildable is active on a locked card, in spite of its name, so the unlocked state is
        // its negation.
        EXPECT_EQ(!farm.ifBuildable->activeSelf(), c.farmUnlocked);
        EXPECT_EQ(farm.button->isHighlighted(), c.farmHighlighted);
        EXPECT_EQ(!card(BuildingType::WALL).ifBuildable->activeSelf(), c.wallUnlocked);
    }
    // A locked card ignores the tap.
    tapCard(BuildingType::WALL);
    EXPECT_FALSE(popupShown());
    // In the tutorial the other cards are not highlighted, and open only the tutorial's warning.
    EXPECT_FALSE(card(BuildingType::LUMBERJACK).button->isHighlighted());
    tapCard(BuildingType::LUMBERJACK);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(warningText(), "finish_tutorial_first");
    tapCard(BuildingType::FARM);
    EXPECT_TRUE(popupShown());
    // No cancel during a tutorial.
    th().onCancelButtonClicked();
    EXPECT_EQ(warningText(), "finish_tutorial_first");
}

// The colours change at levels 2 and 4, and from the last level on the text gives way to "MAX!".
// Level 7 exceeds the five configured levels and must be handled like level 5, without a lookup
// past the end of the levels.
TEST_F(TownHallTest, CardLevelsAndTheirColoursUpToAndPastTheLastLevel) {
    struct Case {
        int32_t level;
        const char* text;
        // A pointer to the member, so that the expected colour is read from the card under test
        // and not repeated here.
        engine::Color BuildingCardScript::*colour;
    };
    const Case cases[] = {
        {1, "Lvl. 1", &BuildingCardScript::lowLevelColor}, {2, "Lvl. 2", &BuildingCardScript::midLevelColor},
        {3, "Lvl. 3", &BuildingCardScript::midLevelColor}, {4, "Lvl. 4", &BuildingCardScript::highLevelColor},
        {5, "MAX!", &BuildingCardScript::highLevelColor},  {7, "MAX!", &BuildingCardScript::highLevelColor},
    };
    BuildingCardScript& farm = card(BuildingType::FARM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The card is updated directly, so it shows the level passed in and not that of the city.
        farm.update({BuildingType::FARM, c.level, std::nullopt}, 0, false, true);
        EXPECT_EQ(text(farm.currentLevel), c.text);
        EXPECT_EQ(farm.currentLevel->label()->color, farm.*c.colour);
    }
    // A server level beyond the configuration opens the last level's pop-up.
    capital().buildings[0]->level = 7;
    openTownHall();
    tapCard(BuildingType::FARM);
    EXPECT_EQ(text(th().currentLevel), "Lvl. 5");
    EXPECT_TRUE(th().maxxedOutIndicator->activeSelf());
}

// The level in the table is the one before the upgrade, and the rows compare it with the next: the
// farm at 3 gives 600/h now and 900/h at 4. The last string is the points row, +12 from level 1
// and +22 from level 3.
TEST_F(TownHallTest, GainRowsByCategory) {
    struct Case {
        BuildingType type;
        int32_t level;
        std::vector<std::string> rows;
    };
    const int32_t cityLevel = capital().l;
    // The city level stays fixed and the wall level varies, so the two values of a row differ by
    // the wall's upgrade alone.
    const auto hp = [&](int32_t wall) {
        return std::to_string(ConfigManager::getCityMaxHealth(cityLevel, wall));
    };
    const auto dmg = [&](int32_t wall) {
        return std::to_string(ConfigManager::getCityDamage(cityLevel, wall));
    };
    const Case cases[] = {
        {BuildingType::BARRACKS, 1, {"traintimereduction 0 -> 1", "+12"}},
        {BuildingType::FARM, 3, {"FOOD 600/h -> 900/h", "+22"}},
        {BuildingType::MARKET, 1, {"GOLD 180/h -> 360/h", "+12"}},
        {BuildingType::STORAGE,
         3,
         {"woodstoragecapacity 2500 -> 4000", "stonestoragecapacity 2500 -> 4000", "+22"}},
        {BuildingType::WALL,
         1,
         {"hp " + hp(1) + " -> " + hp(2), "basedamage " + dmg(1) + " -> " + dmg(2), "+12"}},
    };
    openTownHall();
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.type));
        capital().buildings[static_cast<size_t>(c.type)]->level = c.level;
        // The pop-up is not closed between the cases. A click must therefore replace the rows of
        // the previous building, or gains() would return both sets.
        th().onCardClicked(c.type);
        EXPECT_TRUE(th().upgradedStatGrid->activeSelf());
        EXPECT_EQ(gains(), c.rows);
    }
    // An epic building other than the storage and the wall has no rows.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        for (auto& b : t.buildingConfigs)
            if (b.id == BuildingType::ACADEMY) b.buildingcategory = BuildingCategory::EPIC;
    });
    th().onCardClicked(BuildingType::ACADEMY);
    // The wall's rows from the last case must be gone too, not just hidden with the grid.
    EXPECT_FALSE(th().upgradedStatGrid->activeSelf());
    EXPECT_TRUE(gains().empty());
}

// Template names are swapped for one that does not exist. A missing template must cost the pop-up
// its own piece and one report, while the other pieces and the pop-up itself still appear.
TEST_F(TownHallTest, MissingTemplatesAreReportedAndLeaveTheirPiecesOut) {
    // The market's pop-up with every template: its costs, one gain row and the points row.
    openTownHall();
    th().onCardClicked(BuildingType::MARKET);
    const size_t costs = th().costElements().size();
    // With no costs at all, the case that expects 0 of them would prove nothing.
    ASSERT_GT(costs, 0u);
    ASSERT_EQ(th().gainRows().size(), 2u);
    th().closePopup();
    // Without one of them it shows the rest.
    struct Case {
        const char* name;
        std::string TownHallScript::*prefab;  // null: the cost element of the interface assets
        size_t costs, rows;
    };
    const Case cases[] = {
        {"cost", nullptr, 0, 2},
        {"gain row", &TownHallScript::upgradedStat, costs, 1},
        {"points row", &TownHallScript::powerUpgradeStat, costs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference, so that the assignment below changes the name the screen reads. It is put
        // back at the end of the case, so that one template at a time is missing.
        std::string& name = c.prefab ? th().*c.prefab : g->uiStorage->resourceCostElement;
        const std::string kept = name;
        name = "NoSuchTemplate";
        // Reports pile up over the test, so the new ones are counted from here.
        const size_t before = reports().size();
        th().onCardClicked(BuildingType::MARKET);
        EXPECT_TRUE(popupShown());
        EXPECT_EQ(reports().size(), before + 1);
        EXPECT_EQ(th().costElements().size(), c.costs);
        EXPECT_EQ(th().gainRows().size(), c.rows);
        name = kept;
        th().closePopup();
    }
    // The queue without its slot template: no slots, reported.
    th().queueElementPrefab = "NoSuchSlot";
    const size_t before = reports().size();
    // The slots are still those of the first opening. Closing and opening again makes the screen
    // build the queue with the changed name.
    th().close();
    openTownHall();
    EXPECT_TRUE(th().slots().empty());
    EXPECT_EQ(reports().size(), before + 1);
}

// Follows one upgrade from the tap to the finished building. The screen shows it before the server
// answers, must keep it when the answer arrives, and finishes it by the clock alone.
TEST_F(TownHallTest, AnUpgradeByTapsGoesOutRedisplaysAndFinishesByTheClock) {
    openTownHall();
    tapCard(BuildingType::FARM);
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(text(th().currentLevel), "Lvl. 2");
    EXPECT_EQ(plain(text(th().upgradeToTextLA)), " Lvl. 3");
    const auto& level3 = ConfigManager::getBuildingConfig(BuildingType::FARM).levelAt(3);
    EXPECT_EQ(text(th().popupBuildingTime), Utils::formatTime(level3.duration));
    ASSERT_TRUE(upgradeInteractable());
    tap(th().upgradeButton->gameObject());

    EXPECT_FALSE(popupShown());
    EXPECT_TRUE(th().buildingBeingBuiltParent->activeSelf());  // at once
    EXPECT_EQ(plain(text(th().buildingInUpgradeLevel)), "Lvl. 2 to Lvl. 3");
    ASSERT_TRUE(waitForAnswers("upgradeBuilding", 1));
    // The body is compared as raw text, so the order of the items and the absence of spaces count
    // as well.
    EXPECT_EQ(servers->worldServer().requests("upgradeBuilding")[0].body,
              R"({"Item1":"12-7","Item2":0,"Item3":3})");
    EXPECT_TRUE(th().buildingBeingBuiltParent->activeSelf());  // with the answer

    // Both values are read after the answer and before the clock moves, so the later differences
    // come from the elapsed time and the finished building.
    const int32_t points = std::get<2>(me().pass);
    const float wood = capital().getLocalResourceStorage(LocalResource::WOOD);
    // One millisecond past the duration, so that the end time has surely been passed.
    stepMs(level3.duration + 1);
    EXPECT_EQ(capital().buildings[0]->level, 3);
    EXPECT_EQ(std::get<2>(me().pass), points + 10);
    EXPECT_GT(capital().getLocalResourceStorage(LocalResource::WOOD), wood);
    EXPECT_EQ(text(card(BuildingType::FARM).currentLevel), "Lvl. 3");
    EXPECT_TRUE(th().noBuildingBeingBuiltParent->activeSelf());
}

// The capital starts 50 wood and 20 stone short. At 180 an hour, 20 units take 400 s and 50 take
// 1,000 s, so the two costs become payable at different moments, and the waiting count goes from 2
// to 1 to 0.
TEST_F(TownHallTest, AWaitingPopupReopensOnceTheResourcesHaveGrown) {
    // Level 3 of the farm costs 900 wood and 720 stone; wood and stone grow by 180 an hour.
    capital().setLocalResourceStorages({850.f, 700.f, 2000.f}, eng->nowMs());
    openTownHall();
    tapCard(BuildingType::FARM);
    EXPECT_EQ(th().popupWaitingForResourcesCount, 2);
    EXPECT_FALSE(upgradeInteractable());
    const engine::Color cannot = g->uiStorage->cannotAffordCostColor;
    // Looks the element up again at each call, so the colour is right even if the pop-up has
    // rebuilt its costs. Index 0 is wood, 1 is stone.
    const auto costColour = [&](size_t i) {
        return th().costElements().at(i)->getComponentInChildren<engine::RichText>()->color;
    };
    EXPECT_EQ(costColour(1), cannot);

    stepMs(401'000);  // 20 stone arrive, not yet 50 wood
    EXPECT_EQ(th().popupWaitingForResourcesCount, 1);
    EXPECT_EQ(costColour(0), cannot);
    EXPECT_NE(costColour(1), cannot);
    EXPECT_FALSE(upgradeInteractable());

    // 1,001 s have now passed in all, and the wood stands just above 900.
    stepMs(600'000);
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(th().popupWaitingForResourcesCount, 0);
    EXPECT_TRUE(upgradeInteractable());
}

// The gem button has three outcomes: nothing on an empty queue, the shop when the gems are
// lacking, and a finished building when they suffice.
TEST_F(TownHallTest, GemFinishOpensTheGemOffersWithoutGemsAndTheWallHasNoGemButton) {
    const int64_t now = eng->nowMs();
    // An empty queue has nothing to finish or cancel.
    setDiamonds(0);
    // There are no gems here either, yet the shop stays closed: the empty queue is decisive before
    // the balance is.
    th().gemFinishBuilding();
    th().onCancelButtonClicked();
    EXPECT_FALSE(ig->shopMenu->isOpen());

    useCapitalQueue({{BuildingType::FARM, 3, now + 600'000}});
    setDiamonds(0);
    openTownHall();
    ASSERT_TRUE(th().buildingTimeGemButton->gameObject().activeSelf());
    tap(th().buildingTimeGemButton->gameObject());
    EXPECT_TRUE(ig->shopMenu->isOpen());
    // The far end of the list, opposite the premium offer at 0.
    EXPECT_EQ(ig->shopMenu->cardScrollRect->horizontalNormalizedPosition(), 1.0f);  // the gem packs
    EXPECT_TRUE(servers->worldServer().requests("finishBuilding").empty());

    useCapitalQueue({{BuildingType::WALL, 2, now + 600'000}});
    th().redisplay();
    EXPECT_FALSE(th().buildingTimeGemButton->gameObject().activeSelf());

    // With the gems the head finishes.
    useCapitalQueue({{BuildingType::FARM, 3, now + 600'000}});
    setDiamonds(5000);
    th().gemFinishBuilding();
    // The level rises at once, before the answer is awaited.
    EXPECT_EQ(capital().buildings[0]->level, 3);
    ASSERT_TRUE(waitForAnswers("finishBuilding", 1));
    EXPECT_TRUE(servers->worldServer().requests("cancelBuildingUpgrade").empty());
}

// The pop-up remembers its building across a close but takes its values from the city now
// selected. Capital, town and a town without a farm are shown in turn.
TEST_F(TownHallTest, TheClosedPopupReopensForTheCityShownAndAnUpgradeChecksThatCity) {
    openTownHall();
    tapCard(BuildingType::FARM);
    ASSERT_TRUE(popupShown());
    th().close();
    // Runs one frame without moving the clock, so that the close is complete before the city
    // changes.
    eng->step(0);
    // The town's farm is at level 1.
    ig->cityView->selectedCityId = TOWN;
    openTownHall();
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(text(th().currentLevel), "Lvl. 1");
    th().close();
    eng->step(0);
    // A city without the building closes it.
    me().realtimeCities.tryGet(TOWN)->buildings[0].reset();
    openTownHall();
    EXPECT_FALSE(popupShown());
    EXPECT_FALSE(card(BuildingType::FARM).gameObject().activeSelf());

    // Storages that no longer pay refresh the pop-up instead of sending.
    ig->cityView->selectedCityId = CAPITAL;
    th().redisplay();
    th().onCardClicked(BuildingType::FARM);
    ASSERT_TRUE(upgradeInteractable());
    // The storages are emptied after the pop-up was drawn, so its button still looks affordable.
    // The click has to check the costs again itself.
    capital().setLocalResourceStorages({0.f, 0.f, 0.f}, eng->nowMs());
    th().onUpgradeButtonClicked();
    EXPECT_TRUE(popupShown());
    EXPECT_FALSE(upgradeInteractable());
    EXPECT_TRUE(capital().buildingInUpgrade.empty());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_TRUE(servers->worldServer().requests("upgradeBuilding").empty());
}

}  // namespace
