/*
 * Opens the map's pop-ups on the canvas fixture and checks the texts, colours and marker positions
 * they show. Each fixture test sets up its model or selection first and opens or builds the window
 * afterwards, so the window shows the prepared values. A refused opening is recognised by two
 * signs: the window stays closed and exactly one more report is counted. The last test does
 * without the fixture and runs on its own engine, for a window used with no in-game scene.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/SmartButton.h"
#include "engine/Animator.h"
#include "engine/ui/Button.h"
#include "interaction/HappinessInfo.h"
#include "interaction/InfoTextWindow.h"
#include "interaction/MapCanvasFixture.h"
#include "interaction/PirateBaseExplanationPopup.h"
#include "interaction/PirateWindow.h"
#include "guidance/IG.h"
#include "menus/city/InvChest.h"
#include "world/model/PirateBase.h"
#include "world/model/ResourceManager.h"

namespace {

// An entity id, not a unit type; the record and the placed unit must both carry it to mean the
// same unit.
constexpr int64_t SPEARMAN = 70002;

class MapPopupsTest : public MapCanvasFixture {
protected:
    // The rules with changes made to the fixture's configuration document.
    void useRules(const std::function<void(nlohmann::json&)>& change) {
        // The change works on a copy, so the fixture's own document stays as it was.
        nlohmann::json doc = configDocument();
        change(doc);
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test still runs on.
        ASSERT_TRUE(ConfigManager::initWorldConfig(doc, 2, &error)) << error;
    }
    // Only the first amount varies; the others stay fixed, so gold alone decides whether a cost in
    // resource 0 can be paid.
    static void setGold(float gold) {
        ResourceManager::setGlobalResourceStorage({gold, 5000, 5000, 5000, 500, 0}, Utils::Now(), true);
    }
    engine::GameObject* shown(engine::GameObject* menu) {
        menu->setActive(true);
        eng->step(0);
        return menu;
    }
};

TEST_F(MapPopupsTest, TheUpgradeShowsItsCostAndNeedsEveryResource) {
    useRules([](nlohmann::json& doc) {
        doc["general"]["unitUpgradeFactor"] = 1.5;
        // The cost belongs to level 1, the level the unit moves up to; 100 times the factor 1.5
        // gives the 150 expected below.
        doc["unitlist"][3]["levels"][1]["costs"] = {{{"resourceID", 0}, {"amount", 100}}};
    });
    nlohmann::json record = myRecord(eng->nowMs());
    // Id and hex repeat those of the unit placed below, so the record and the map agree about it.
    record["units"] = {{{"Item1", SPEARMAN}, {"Item2", "12-9"}, {"Item3", nullptr}, {"Item4", 3}}};
    useRecord(record);
    UnitCommandManager::init();
    MilitaryUnit& unit = place<MilitaryUnit>({12, 9}, SPEARMAN, MY_ID, PlayerEntityType::SPEARMAN);
    input->selectEntities({&unit}, -1);
    UnitUpgradePopup& popup = *ig->unitUpgradePopup;
    // Looks the entry up afresh on each call, because reopening the pop-up may replace it; the
    // last child is the newest one.
    auto costLabel = [&]() -> const engine::RichText& {
        return *popup.costParent->child(popup.costParent->childCount() - 1)
                    ->child(0)
                    ->getComponent<engine::RichText>();
    };

    // One gold short of the price of 150, so one resource is waited for and the button stays
    // locked.
    setGold(149);
    popup.open(unit);
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(text(popup.infoText), "SPEARMAN0 -> SPEARMAN1");
    EXPECT_EQ(costLabel().text, "150");
    EXPECT_EQ(costLabel().color, g->uiStorage->cannotAffordCostColor);
    EXPECT_EQ(popup.waitingForResourcesCount, 1);
    EXPECT_FALSE(popup.confirmButton->button()->interactable);

    // Exactly the price is enough. The frame between closing and reopening lets the first cost
    // entry go, and the child count of 1 below shows that entries do not pile up.
    setGold(150);
    popup.close();
    eng->step(0);
    popup.open(unit);
    eng->step(0);
    EXPECT_EQ(popup.costParent->childCount(), 1);
    EXPECT_NE(costLabel().color, g->uiStorage->cannotAffordCostColor);
    EXPECT_TRUE(popup.confirmButton->button()->interactable);
    popup.confirmButton->button()->click();
    EXPECT_FALSE(popup.isOpen());
    // The pop-up closes at once while the order is still on its way, so the sent body is read only
    // after an answer has arrived.
    ASSERT_TRUE(waitForAnswers("setUnitCommand", 1));
    EXPECT_EQ(bodies("setUnitCommand").at(0).at("commandType"), 4);
}

TEST_F(MapPopupsTest, AUnitAtItsLastLevelKeepsTheUpgradeClosed) {
    MilitaryUnit& unit = place<MilitaryUnit>({12, 9}, SPEARMAN, MY_ID, PlayerEntityType::SPEARMAN);
    unit.l = 8;
    // Compared with the count before opening, so reports made during set-up do not matter.
    const size_t before = reports().size();
    ig->unitUpgradePopup->open(unit);
    EXPECT_FALSE(ig->unitUpgradePopup->isOpen());
    EXPECT_EQ(reports().size(), before + 1);
}

TEST_F(MapPopupsTest, ThePiratesMoodFollowsMyRelation) {
    struct Case {
        int32_t relation;
        const char* status;
        float markerY;
    };
    // The cases sit on both sides of the step from neutral to happy, 65 and 66. The marker moves
    // 2.8 per point away from 50: 66 gives 16 * 2.8 = 44.8, and 0 gives -50 * 2.8 = -140.
    for (const Case& c : {Case{66, "happy", 44.8f}, Case{65, "neutral", 42.0f}, Case{32, "angry", -50.4f},
                          Case{50, "neutral", 0.0f}, Case{0, "angry", -140.0f}}) {
        SCOPED_TRACE(c.relation);
        me().pirateRelation = c.relation;
        PirateWindow* window = PirateWindow::build(*menus);
        shown(&window->gameObject());
        EXPECT_EQ(text(window->pirateStatus), c.status);
        // The status takes its colour from the label of the same mood, so the test compares the
        // two labels instead of naming a colour.
        const SmartText* lender = std::string(c.status) == "happy"     ? window->statusHappyLA
                                  : std::string(c.status) == "neutral" ? window->statusNeutralLA
                                                                       : window->statusAngryLA;
        EXPECT_EQ(window->pirateStatus->label()->color, lender->label()->color);
        EXPECT_NEAR(window->relationMarker->transform().localPosition.y, c.markerY, 1e-3);
    }
}

TEST_F(MapPopupsTest, MoraleBonusesAndTrainingRounds) {
    useRules([](nlohmann::json& doc) { doc["happinessFactors"]["unitTrainRoundIncrease"] = 0.01; });
    struct Case {
        int32_t happiness;
        const char* bonus;     // each of the four bonus lines (production: 0.05 per point)
        const char* building;  // 0.03 per point
        const char* training;
    };
    // Bonuses are shown in percent: 4 points give 4 * 0.05 = 20 and 4 * 0.03 = 12. Training
    // changes by whole rounds, and a fraction counts as a full one: 4 * 0.01 = 0.04 already saves
    // a round, while -100 * 0.01 adds exactly one.
    for (const Case& c : {Case{0, "+<color=white>0", "+<color=white>0", "<color=white>+0"},
                          Case{-100, "<color=red>-500", "<color=red>-300", "<color=red>+1"},
                          Case{4, "<color=green>+20", "<color=green>+12", "<color=green>-1"}}) {
        SCOPED_TRACE(c.happiness);
        me().happiness = c.happiness;
        HappinessInfo* info = HappinessInfo::build(*menus);
        shown(&info->gameObject());
        EXPECT_EQ(text(info->resourceProductionBonus), c.bonus);
        EXPECT_EQ(text(info->hunterProductionBonus), c.bonus);
        EXPECT_EQ(text(info->buildingSpeedBonus), c.building);
        EXPECT_EQ(text(info->trainingTimeReductionBonus), c.training);
        EXPECT_EQ(text(info->moralValue), std::to_string(c.happiness));
        // The indicator stands at -229 for zero happiness; at -100 it is 66.154 further left, at
        // -295.154.
        EXPECT_NEAR(info->moralStatusIndicator->localPosition.x, 0.66154f * c.happiness - 229.0f, 1e-3);
    }
}

TEST_F(MapPopupsTest, ThePirateBaseShowsItsDifficultyAndLootOrStaysClosed) {
    InvChest::registerTemplates(*eng, g->uiStorage->chestInventoryPrefabs);
    PirateBase& base = place<PirateBase>({14, 9}, 600, -1, PlayerEntityType::PIRATEBASELAND);
    base.l = 3;
    // The pop-up is handed no base when it opens, so the base has to be selected beforehand.
    input->selectEntities({&base}, -1);
    PirateBaseExplanationPopup& popup = *canvas->pirateBaseExplanationPopup;
    popup.open(false);
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(text(popup.difficultyText), "piratebase-difficulty3");
    std::vector<bool> stars;
    for (auto* star : popup.difficultyStars) stars.push_back(star->activeSelf());
    EXPECT_EQ(stars, (std::vector<bool>{true, false, false}));
    std::vector<std::pair<int32_t, int32_t>> loot;
    for (int k = 0; k < popup.lootListParent->childCount(); ++k) {
        const InvChest* chest = popup.lootListParent->child(k)->getComponentInChildren<InvChest>();
        loot.push_back(chest->getInfo());
    }
    EXPECT_EQ(loot, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 1}, {2, 1}}));

    // Closed first, because a window left over from the first opening would make the check for a
    // refused one fail.
    popup.close();
    base.l = 4;  // the configuration lists levels 0 to 3
    const size_t before = reports().size();
    popup.open(false);
    EXPECT_FALSE(popup.isOpen());
    EXPECT_EQ(reports().size(), before + 1);
}

TEST_F(MapPopupsTest, AnExplanationInTheMapUsesTheMenuStack) {
    // The text key is the given name with "_explanation" added, which the fixture's dictionary
    // holds.
    canvas->infoWindowScript->showUnitExplanation("HUNTER");
    EXPECT_TRUE(canvas->infoWindowScript->isOpen());
    EXPECT_EQ(text(canvas->infoWindowScript->explanation), "HUNTER_explanation");
}

TEST(InfoTextWindow, InTheCampaignTheWindowOpensItself) {
    // A scene left over from an earlier test would send the window through the menu stack instead.
    ASSERT_EQ(IG::S, nullptr);
    engine::Engine eng;
    InfoTextWindow* window = InfoTextWindow::build(*eng.createObject("CampaignCanvas"));
    window->showCityInfo();
    EXPECT_TRUE(window->gameObject().activeSelf());
    // The window is visible but does not count as open, since it was not opened through the menu
    // stack; the animator's trigger starts the opening instead.
    EXPECT_FALSE(window->isOpen());
    const auto* animator = window->gameObject().getComponentInChildren<engine::Animator>(true);
    EXPECT_TRUE(animator->getTrigger("OpenButtonPressed"));
    EXPECT_EQ(window->explanation->label()->text, "city_explanation1");
}

}  // namespace
