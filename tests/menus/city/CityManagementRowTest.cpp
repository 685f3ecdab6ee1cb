/*
 * Exercises the city rows of the premium menu: one kind queues building upgrades, the other trains
 * units. City data is patched and the menu built and opened, then the tests read button
 * backgrounds, icons and texts, press buttons through the row's handlers and inspect the requests
 * that reach the test server. Refused actions must leave a warning or open the shop, and the
 * building tests also check that they send no request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PremiumMenuFixture.h"
#include "core/ui/SmartButton.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "menus/city/ShopMenu.h"
#include "world/actions/ResearchController.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using T = PlayerEntityType;

// Gives an empty string for a missing object or one without an image, so a comparison simply fails
// instead of reading through a null pointer.
std::string sprite(engine::GameObject* o) {
    auto* image = o ? o->getComponent<engine::Image>() : nullptr;
    return image ? image->spriteName : "";
}

// The building tab open without premium (a queue of at most 2). The capital's farm is at level 3 of
// the 6 levels (0 to 5) the rules give every building.
class CityBuildingRowTest : public PremiumMenuFixture {
protected:
    void SetUp() override {
        PremiumMenuFixture::SetUp();
        nlohmann::json buildings = routes->record()["cities"][0]["buildings"];
        buildings[0]["level"] = 3;
        patchCity(0, {{"buildings", buildings}});
    }
    // Opens the tab with the given upgrades, as pairs of type and target level, and the given
    // stored resources. Each end time is 600,000 ms after the one before it, so two entries end 10
    // and 20 minutes from now. The data is patched before the menu is built, so the row already
    // has it on its first display. A second call in one test needs the earlier menu destroyed
    // first, and it replaces r.
    void openWithQueue(const std::vector<std::pair<int, int>>& queue, std::vector<float> storages) {
        nlohmann::json entries = nlohmann::json::array();
        int64_t end = eng->nowMs();
        for (auto [type, level] : queue)
            entries.push_back({{"Item1", type}, {"Item2", level}, {"Item3", end += 600'000}});
        patchCity(
            0, {{"buildingInUpgrade", entries}, {"cityResources", {{"local_resource_storages", storages}}}});
        build();
        open();
        selectTab(menu->buildingTabButton);
        r = rowOf<CityBuildingManagementRow>(*menu->premiumMenuBuildingPage, CAPITAL);
        ASSERT_TRUE(r && r->gameObject().activeInHierarchy());
    }
    // Relies on the buttons standing in the order of the enum, so the type's number is also the
    // child's index.
    engine::GameObject* button(BuildingType t) const {
        return r->buildingButtonRowParent->child(static_cast<int>(t));
    }
    std::string level(BuildingType t) const { return text(child(button(t), 2)); }
    // Usable and blocked buttons are told apart by the sprite of their first child; the row has no
    // flag that is read here.
    bool buildable(BuildingType t) const {
        return sprite(child(button(t), 0)) == r->buildableButtonBackground;
    }

    CityBuildingManagementRow* r = nullptr;
};

TEST_F(CityBuildingRowTest, QueuedUpgradesCountOnTheButtonAndTheLastLevelIsMaxed) {
    // The farm stands at 3 and its queue leads to 4 and then 5, so the button shows 5, the level
    // after all queued work.
    openWithQueue({{0, 4}, {0, 5}}, {2000, 2000, 2000});
    EXPECT_EQ(level(BuildingType::FARM), "(5)");
    std::vector<std::string> icons;
    for (auto* icon : liveChildren(r->buildingInProgressRowParent)) icons.push_back(text(child(icon, 2)));
    EXPECT_EQ(icons, (std::vector<std::string>{"4", "5"}));
    EXPECT_TRUE(r->totalLeftBuildTime->gameObject().parent()->activeSelf());
    EXPECT_TRUE(r->abortAllButton->gameObject().activeSelf());

    // Past the queue the farm would pass its last level: maxed, not waiting.
    EXPECT_FALSE(buildable(BuildingType::FARM));
    // Buttons in this list are waiting for something that can still arrive. A maxed building has
    // nothing to wait for and must stay out of it.
    const auto& waiting = r->buildingsWaitingForEnoughResOrQueueSlot;
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), BuildingType::FARM), 0);
    r->onUpgradeButtonClicked(BuildingType::FARM);
    EXPECT_EQ(warningText(), "allready_maxxed");

    // The others wait for a queue slot.
    EXPECT_FALSE(buildable(BuildingType::LUMBERJACK));
    r->onUpgradeButtonClicked(BuildingType::LUMBERJACK);
    EXPECT_EQ(warningText(), "building_queue_full");
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_TRUE(servers->worldServer().requests("upgradeBuilding").empty());
}

TEST_F(CityBuildingRowTest, AFullQueueComesBeforeMissingResources) {
    // Both reasons to refuse hold at once, a queue of 2 entries and no resources, so the warning
    // shows which one is checked first.
    openWithQueue({{1, 2}, {1, 3}}, {0, 0, 0});
    r->onUpgradeButtonClicked(BuildingType::STONEMASON);
    EXPECT_EQ(warningText(), "building_queue_full");
    // The first menu is removed and a frame is run before the second is built, so the new row is
    // not looked up beside the old one.
    menu->close();
    eng->destroy(menu->gameObject().parent());
    eng->step(0);

    // One entry leaves a queue slot free, so the missing resources are now what is reported.
    openWithQueue({{1, 2}}, {0, 0, 0});
    r->onUpgradeButtonClicked(BuildingType::STONEMASON);
    EXPECT_EQ(warningText(), "not_enough_resources");
}

TEST_F(CityBuildingRowTest, AButtonTurnsUsableInTheFrameTheResourcesArrive) {
    openWithQueue({{1, 2}}, {0, 0, 0});
    EXPECT_FALSE(buildable(BuildingType::STONEMASON));
    // The icon's address serves as a mark: a rebuilt row makes new icons, so the same pointer
    // means that the row was left alone.
    engine::GameObject* icon = liveChildren(r->buildingInProgressRowParent).at(0);
    // Five steps of 100 ms give the row several frames in which it could wrongly rebuild itself.
    for (int i = 0; i < 5; ++i) stepMs(100);
    // Nothing became affordable: the row was not rebuilt.
    EXPECT_EQ(liveChildren(r->buildingInProgressRowParent), std::vector<engine::GameObject*>{icon});

    patchCity(0, {{"cityResources", {{"local_resource_storages", {2000, 2000, 2000}}}}});
    // One frame is enough, with no call to redisplay: the row notices by itself that a waiting
    // button became affordable.
    stepMs(100);
    EXPECT_TRUE(buildable(BuildingType::STONEMASON));
    EXPECT_NE(liveChildren(r->buildingInProgressRowParent).at(0), icon);
    r->onUpgradeButtonClicked(BuildingType::STONEMASON);
    ASSERT_TRUE(waitForAnswers("upgradeBuilding", 1));
    EXPECT_EQ(bodies("upgradeBuilding").at(0),
              (nlohmann::json{{"Item1", CAPITAL_HEX}, {"Item2", 2}, {"Item3", 2}}));
}

TEST_F(CityBuildingRowTest, StorageBarsAgainstTheCapacity) {
    openWithQueue({}, {2500, 100, 3000});
    EXPECT_FALSE(r->totalLeftBuildTime->gameObject().parent()->activeSelf());
    EXPECT_FALSE(r->finishButton->gameObject().activeSelf());
    struct Case {
        LocalResource resource;
        const char* text;
        float bar;
        bool full;
    };
    // Stone fills 100 / 2500 = 0.04 of its bar. Food at 3000 / 2500 would be 1.2, so the slider
    // stops at 1 while the text keeps the real amount.
    const Case cases[] = {{LocalResource::WOOD, "2500 / 2500", 1.f, true},
                          {LocalResource::STONE, "100 / 2500", 0.04f, false},
                          {LocalResource::FOOD, "3000 / 2500", 1.f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.resource));
        // The resource's enum value is the index into the row's three widget arrays.
        const auto i = static_cast<size_t>(c.resource);
        EXPECT_EQ(text(r->storedResourceValues[i]), c.text);
        EXPECT_FLOAT_EQ(r->storedResourceSliders[i]->value(), c.bar);
        EXPECT_EQ(r->sliderFillImages[i]->spriteName, c.full ? r->sliderFullSprite : r->sliderNotFullSprite);
    }
}

TEST_F(CityBuildingRowTest, GemFinishingTheQueueHeadOrTheShop) {
    openWithQueue({{10, 2}}, {2000, 2000, 2000});
    EXPECT_FALSE(r->finishButton->gameObject().activeSelf());  // the wall is blocked for gems
    menu->close();
    eng->destroy(menu->gameObject().parent());
    eng->step(0);

    openWithQueue({{1, 2}}, {2000, 2000, 2000});
    ASSERT_TRUE(r->finishButton->gameObject().activeSelf());
    // Runs a frame of zero length before the texts are read, so the remaining time is still the
    // full 600,000 ms, shown as 10m.
    stepMs(0);
    EXPECT_EQ(text(r->totalLeftBuildTime), "10m");
    EXPECT_EQ(text(r->finishGemValue), std::to_string(ConfigManager::calcTimeToGems(600'000)));

    // The two calls differ only in the fifth value, 0 here and 500 further down. With 0 the click
    // opens the shop instead of sending a request.
    ResourceManager::setGlobalResourceStorage({5000, 5000, 5000, 5000, 0, 0}, eng->nowMs(), true);
    r->gemFinishBuilding();
    EXPECT_TRUE(ig->shopMenu->isOpen());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_TRUE(servers->worldServer().requests("finishBuilding").empty());
    ig->shopMenu->close();

    ResourceManager::setGlobalResourceStorage({5000, 5000, 5000, 5000, 500, 0}, eng->nowMs(), true);
    r->gemFinishBuilding();
    ASSERT_TRUE(waitForAnswers("finishBuilding", 1));
    // The body names the city and then the head of the queue as it was given: type 1, level 2.
    EXPECT_EQ(bodies("finishBuilding").at(0),
              (nlohmann::json{{"Item1", CAPITAL_HEX}, {"Item2", 1}, {"Item3", 2}}));
}

TEST_F(CityBuildingRowTest, TileBonusBadges) {
    // The two lists use different scales. A local bonus is a factor, so 1.1 shows as +10% and 1
    // means none; a civ bonus is a fraction, so 0.25 shows as +25% and 0 means none. Neutral
    // entries get no badge.
    patchCity(
        0, {{"cityResources",
             {{"local_resource_boni", {1.1, 1, 1}}, {"global_resource_civ_boni", {0, 0.25, 0, 0, 0, 0}}}}});
    openWithQueue({}, {2000, 2000, 2000});
    std::vector<std::string> badges;
    for (auto* b : liveChildren(r->tileBonuses)) badges.push_back(text(child(b, 1)));
    EXPECT_EQ(badges, (std::vector<std::string>{"+10%", "+25%"}));
}

// The unit tab open without premium. Researched at tier 0: SETTLER, WARLORD, SPEARMAN and the ship
// type 6; the capital's harbour stands at level 0, the town's at 1.
class CityUnitRowTest : public PremiumMenuFixture {
protected:
    void SetUp() override {
        PremiumMenuFixture::SetUp();
        nlohmann::json buildings = routes->record()["cities"][0]["buildings"];
        buildings[9]["level"] = 0;
        patchCity(0, {{"buildings", buildings}});
        // A tier of -1 means not researched, so only the four types set to 0 below can appear as
        // buttons.
        research->researchedTiers.assign(19, -1);
        for (T t : {T::SETTLER, T::WARLORD, T::SPEARMAN, SHIP})
            research->researchedTiers[static_cast<size_t>(t)] = 0;
        build();
        open();
        selectTab(tabNamed("UnitTab"));
    }
    // Looks the row up on each call instead of keeping a pointer that a later rebuild could leave
    // behind.
    CityUnitManagementRow& row(int64_t id) {
        return *rowOf<CityUnitManagementRow>(*menu->premiumMenuUnitPage, id);
    }
    // Lists the names of the buttons whose background says trainable, or of those whose background
    // does not, depending on the second argument. The names keep the order of the children, so the
    // expected lists are in that order too.
    static std::vector<std::string> buttons(CityUnitManagementRow& r, bool trainable) {
        std::vector<std::string> out;
        for (auto* b : liveChildren(r.trainableUnitButtonRowParent))
            if ((sprite(child(b, 0)) == r.trainableButtonBackground) == trainable) out.push_back(b->name());
        return out;
    }

    static constexpr T SHIP = static_cast<T>(6);
};

TEST_F(CityUnitRowTest, ButtonsByBuildingAndArmySize) {
    const std::string ship = enumName(SHIP);
    // The capital lacks the ship because its harbour is at level 0; the town's harbour at level 1
    // adds it.
    EXPECT_EQ(buttons(row(CAPITAL), true), (std::vector<std::string>{"SETTLER", "WARLORD", "SPEARMAN"}));
    EXPECT_EQ(buttons(row(TOWN), true), (std::vector<std::string>{"SETTLER", "WARLORD", "SPEARMAN", ship}));

    // With the army at its limit only the settler and the warlord stay trainable. The field is set
    // directly, so the row has to be redisplayed by hand.
    me().usedArmysize = research->getMaxArmySize();
    row(TOWN).redisplay();
    EXPECT_EQ(buttons(row(TOWN), true), (std::vector<std::string>{"SETTLER", "WARLORD"}));
    EXPECT_EQ(buttons(row(TOWN), false), (std::vector<std::string>{"SPEARMAN", ship}));
    row(TOWN).onUnitTrainButtonClicked(T::SPEARMAN);
    EXPECT_EQ(warningText(), "maxarmysizereached");
}

TEST_F(CityUnitRowTest, TrainingOnLandAndAtSea) {
    const int32_t round = GameStateLoader::currState->current_GLOBAL_Round;
    nlohmann::json buildings = routes->record()["cities"][1]["buildings"];
    // Both training places of the town are occupied, a spearman in building 8 on land and a ship
    // in building 9, the harbour.
    buildings[8]["productionplace"] = {
        {"Item1", static_cast<int>(T::SPEARMAN)}, {"Item2", round}, {"Item3", 0}};
    buildings[9]["productionplace"] = {{"Item1", static_cast<int>(SHIP)}, {"Item2", round}, {"Item3", 0}};
    patchCity(1, {{"buildings", buildings}});
    RealtimeCity& town = *me().realtimeCities.tryGet(TOWN);
    row(TOWN).redisplay();
    EXPECT_EQ(liveChildren(row(TOWN).unitsInProgressRowParent).size(), 2u);
    const int32_t land =
        research->getUnitTrainRoundsLeft(round, T::SPEARMAN, 0, *town.getBuilding(BuildingType::BARRACKS));
    const int32_t sea =
        research->getUnitTrainRoundsLeft(round, SHIP, 0, *town.getBuilding(BuildingType::HARBOR));
    // The two trainings run side by side, so the total is the longer of them and not their sum.
    EXPECT_EQ(text(row(TOWN).totalLeftTrainRounds), std::to_string(std::max(land, sea)));
    EXPECT_TRUE(row(TOWN).abortAllButton->gameObject().activeSelf());
    EXPECT_EQ(buttons(row(TOWN), false),
              (std::vector<std::string>{"SETTLER", "WARLORD", "SPEARMAN", enumName(SHIP)}));
    // The settler needs the land building, which is busy, so the click warns about that and starts
    // nothing.
    row(TOWN).onUnitTrainButtonClicked(T::SETTLER);
    EXPECT_EQ(warningText(), "unittrainbuildingalreadytraining");

    row(TOWN).onCancelUnitTrainButtonClicked();
    ASSERT_TRUE(waitForAnswers("cancelTrainUnit", 1));
    // With both places busy, the first cancel request names building 9, the harbour.
    EXPECT_EQ(bodies("cancelTrainUnit").at(0), (nlohmann::json{{"Item1", TOWN_HEX}, {"Item2", 9}}));
    EXPECT_FALSE(row(CAPITAL).abortAllButton->gameObject().activeSelf());
}

TEST_F(CityUnitRowTest, AButtonWaitsForTheResources) {
    // Without resources even the researched units have no usable button, and a click on one
    // explains why.
    ResourceManager::setGlobalResourceStorage({0, 0, 0, 0, 0, 0}, eng->nowMs(), true);
    row(CAPITAL).redisplay();
    EXPECT_TRUE(buttons(row(CAPITAL), true).empty());
    row(CAPITAL).onUnitTrainButtonClicked(T::SPEARMAN);
    EXPECT_EQ(warningText(), "not_enough_resources");
    ResourceManager::setGlobalResourceStorage({5000, 5000, 5000, 5000, 500, 0}, eng->nowMs(), true);
    // The row is not redisplayed here; a single frame has to pick up the new storage by itself.
    stepMs(100);
    EXPECT_EQ(buttons(row(CAPITAL), true), (std::vector<std::string>{"SETTLER", "WARLORD", "SPEARMAN"}));
    row(CAPITAL).onUnitTrainButtonClicked(T::SPEARMAN);
    ASSERT_TRUE(waitForAnswers("trainUnit", 1));
}

}  // namespace
