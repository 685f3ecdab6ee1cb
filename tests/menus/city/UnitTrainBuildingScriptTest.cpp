/*
 * Tests the barracks and harbour screens, which share one training screen class: which units they
 * list, what they show of a unit, and when training can be started or cancelled. Research tiers,
 * army counts and storages are written into the model first; then a screen is opened or
 * redisplayed, or a unit is selected, and its widgets are read. Training and cancelling go on to
 * the world server, where the request bodies are compared. The hooks for the tutorial are static
 * and shared by both screens, so they are reset after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShopFixture.h"
#include "core/app/UiStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/CityView.h"
#include "menus/city/BuildingScreens.h"
#include "menus/city/UnitTrainBuildingScript.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using T = PlayerEntityType;

// My capital in the city view with its barracks and harbour screens built as the scene builds them.
// Researched: SPEARMAN to tier 2, ARCHER to 0, RANGEDSHIP to 1; nothing else.
class UnitTrainScreenTest : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        // Built before the city view exists, as the scene builds them: nothing is selected yet.
        engine::GameObject* canvas = eng->createObject("ScreenCanvas");
        canvas->addComponent<engine::RectTransform>();
        canvas->addComponent<engine::Canvas>();
        // build() gives a general pointer, and the cast yields null for a screen of another kind.
        // The assertion after the two casts stops the set-up there, before a test could use a null
        // screen.
        barracks = dynamic_cast<BarracksBuilding*>(BuildingScreens::build(*canvas, BuildingType::BARRACKS));
        harbor = dynamic_cast<HarborBuilding*>(BuildingScreens::build(*canvas, BuildingType::HARBOR));
        ASSERT_TRUE(barracks && harbor);
        engine::GameObject* view = eng->createObject("CityView");
        // The view's object stays inactive during these tests. It is needed for the selected city,
        // which the screens work on.
        view->setActive(false);
        ig->cityView = view->addComponent<CityView>();
        ig->cityView->selectedCityId = CAPITAL;
        // One entry per unit series, indexed by the type, with -1 for not researched. The list
        // must have its size before setTier() writes into it, since that does not check the index.
        research->researchedTiers.assign(19, -1);
        research->relevantResearchIds.assign(19, -1);
        setTier(T::SPEARMAN, 2);
        setTier(T::ARCHER, 0);
        setTier(T::RANGEDSHIP, 1);
    }
    void TearDown() override {
        // The hooks are static and would outlive the test. One of them captures a local variable
        // of its test by reference, so a leftover call would use memory that is gone.
        UnitTrainBuildingScript::hooks = {};
        ShopFixture::TearDown();
    }

    void setTier(T t, int32_t tier) { research->researchedTiers[static_cast<size_t>(t)] = tier; }
    // Opens the screen and runs one frame without moving the clock, so that the widgets are up to
    // date and a training in progress has not advanced.
    void openScreen(UnitTrainBuildingScript& s) {
        s.open(false);
        eng->step(0);
    }
    static std::vector<std::string> buttonNames(const UnitTrainBuildingScript& s) {
        std::vector<std::string> out;
        for (auto* b : s.trainUnitButtons) out.push_back(b->name());
        return out;
    }
    // A missing text or label gives an empty string, so a check for some text fails instead of
    // crashing.
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
    static bool interactable(const SmartButton* b) { return b->button()->interactable; }
    static std::string costText(const UnitTrainBuildingScript& s, size_t i) {
        return s.costElements().at(i)->getComponentInChildren<engine::RichText>()->text;
    }

    BarracksBuilding* barracks = nullptr;
    HarborBuilding* harbor = nullptr;
};

// The researched types come first and the locked ones follow. The screen selects the first
// researched type at its highest tier, here SPEARMAN at 2. RANGEDSHIP is researched as well but
// belongs to the harbour, so the barracks leave it out.
TEST_F(UnitTrainScreenTest, FirstOpeningListsResearchedThenLockedTypesOfItsKind) {
    openScreen(*barracks);
    EXPECT_EQ(barracks->selectedUnit, T::SPEARMAN);
    EXPECT_EQ(barracks->selectedTier, 2);
    EXPECT_EQ(buttonNames(*barracks),
              (std::vector<std::string>{"SPEARMAN", "ARCHER", "SETTLER", "SCOUT", "WARLORD", "HUNTER",
                                        "HORSEMAN", "SWORDSMAN", "CATAPULT"}));
    ASSERT_TRUE(barracks->selectedUnitFrame->parent());
    EXPECT_EQ(barracks->selectedUnitFrame->parent()->name(), "FrameAnchor");
    // The frame sits two levels below the button, inside its anchor, and has to be moved there for
    // the selected unit.
    EXPECT_EQ(barracks->selectedUnitFrame->parent()->parent(), barracks->trainUnitButtons[0])
        << barracks->selectedUnitFrame->parent()->parent()->name();
    EXPECT_TRUE(barracks->selectedUnitFrame->activeSelf());
    barracks->close();

    // Ships only in the harbour, and no locked button past TRANSPORTSHIP.
    openScreen(*harbor);
    EXPECT_EQ(harbor->selectedUnit, T::RANGEDSHIP);
    EXPECT_EQ(buttonNames(*harbor),
              (std::vector<std::string>{"RANGEDSHIP", "FISHERBOAT", "MELEESHIP", "TRANSPORTSHIP"}));
}

// RANGEDSHIP is the one researched ship of the fixture. Without it the harbour has nothing to
// select, although SPEARMAN and ARCHER are still researched.
TEST_F(UnitTrainScreenTest, HarbourWithoutShipsWarnsAndStaysClosed) {
    setTier(T::RANGEDSHIP, -1);
    harbor->open(false);
    eng->step(0);
    EXPECT_FALSE(harbor->isOpen());
    EXPECT_EQ(warningText(), "researchanyshipfirst");
}

TEST_F(UnitTrainScreenTest, UnknownSeriesIsReportedAndGetsNoButton) {
    research->researchedTiers.push_back(0);  // a 20th series the configuration lacks
    openScreen(*barracks);
    // The same nine buttons as without the extra series: the unknown entry is skipped and does not
    // end the listing.
    EXPECT_EQ(barracks->trainUnitButtons.size(), 9u);
    EXPECT_EQ(barracks->selectedUnit, T::SPEARMAN);
}

// A badge stands for an age, and the tiers per age differ by series. SPEARMAN has three: tier
// index 2 is still age 0, 3 is age 1 and 6 is age 2. HORSEMAN moves on an age with each tier. The
// text counts from 1, so index 6 reads "TIER 7".
TEST_F(UnitTrainScreenTest, TiersStepBadgesFollowAgeAndSpecialUnitShowsBonus) {
    openScreen(*barracks);
    const UiStorage& ui = *g->uiStorage;
    struct Case {
        T type;
        int32_t level;
        int32_t age;
    };
    setTier(T::SPEARMAN, 8);
    setTier(T::HORSEMAN, 2);
    for (const Case& c : {Case{T::SPEARMAN, 6, 2}, Case{T::SPEARMAN, 3, 1}, Case{T::SPEARMAN, 2, 0},
                          Case{T::HORSEMAN, 2, 2}, Case{T::HORSEMAN, 1, 1}, Case{T::HORSEMAN, 0, 0}}) {
        SCOPED_TRACE(enumName(c.type) + " " + std::to_string(c.level));
        barracks->displayUnitDetails(c.type, c.level);
        EXPECT_EQ(barracks->unitTierBadge->spriteName, ui.tierBadges[static_cast<size_t>(c.age)]);
        EXPECT_EQ(text(barracks->unitTierText), "TIER " + std::to_string(c.level + 1));
    }
    // My civilisation's special unit: SPEARMAN at tiers 1 to 3, damage x 1.1, in its colour.
    barracks->displayUnitDetails(T::SPEARMAN, 1);
    const int32_t damage = ConfigManager::getUnitConfig(T::SPEARMAN, 1).damage;
    // nearbyint rounds a half to the even neighbour under the default rounding mode, so the
    // expected number must be formed this way and not by adding 0.5.
    EXPECT_EQ(text(barracks->unitMeleeDamageMenuText),
              "<color=#FFE304>" +
                  std::to_string(static_cast<int>(std::nearbyint(1.1f * static_cast<float>(damage)))));
    // Index 0 lies below the special unit's range, so the plain damage appears without a colour
    // tag.
    barracks->displayUnitDetails(T::SPEARMAN, 0);
    EXPECT_EQ(text(barracks->unitMeleeDamageMenuText),
              std::to_string(ConfigManager::getUnitConfig(T::SPEARMAN, 0).damage));
    // Index 0 is the lowest tier, so there is nothing to step down to until the tier has been
    // raised.
    EXPECT_FALSE(barracks->decreaseTierButton->gameObject().activeSelf());
    barracks->increaseSelectedUnitTier();
    EXPECT_EQ(barracks->selectedTier, 1);
    EXPECT_TRUE(barracks->decreaseTierButton->gameObject().activeSelf());

    // A locked type shows tier 0, greyed.
    barracks->onUnitSelected(T::CATAPULT);
    EXPECT_EQ(barracks->selectedTier, 0);
    EXPECT_FALSE(interactable(barracks->trainButton));
}

// The used army size is set to exactly the limit, which already counts as reached. SPEARMAN is
// researched, so the limit is what greys its button.
TEST_F(UnitTrainScreenTest, ArmyLimitGreysAllButSettlerAndWarlord) {
    const int32_t most = research->getMaxArmySize();
    me().usedArmysize = most;
    openScreen(*barracks);
    EXPECT_TRUE(barracks->maxArmySizeReached);
    const std::string line =
        " <color=red>(" + std::to_string(most) + "/" + std::to_string(most) + ")</color>";
    EXPECT_NE(text(barracks->armySizeText).find(line), std::string::npos) << text(barracks->armySizeText);
    EXPECT_FALSE(interactable(barracks->trainButton));
    // Researched first, because a locked type would grey the button whatever the army size.
    setTier(T::SETTLER, 0);
    barracks->onUnitSelected(T::SETTLER);
    EXPECT_TRUE(interactable(barracks->trainButton));
    EXPECT_FALSE(barracks->armySizeText->gameObject().parent()->activeSelf());
}

TEST_F(UnitTrainScreenTest, SettlerCostRisesAndItsTrainingCannotAlwaysBeCancelled) {
    setTier(T::SETTLER, 0);
    me().usedSettlersize = 1;
    openScreen(*barracks);
    barracks->onUnitSelected(T::SETTLER);
    ASSERT_FALSE(barracks->costElements().empty());
    EXPECT_EQ(costText(*barracks, 0), "250");

    // A settler in training can be cancelled while usedSettlersize is 1 but not while it is 0. The
    // production place is written directly, so no request is involved.
    me().usedSettlersize = 0;
    capital().getBuilding(BuildingType::BARRACKS)->productionplace = std::tuple{T::SETTLER, 1, 0};
    barracks->redisplay();
    EXPECT_FALSE(barracks->deleteUnitButton->activeSelf());
    me().usedSettlersize = 1;
    barracks->redisplay();
    EXPECT_TRUE(barracks->deleteUnitButton->activeSelf());
}

// One training from start to cancel, with the screen closed and opened in between. The tier in
// training and the highest researched tier are kept different on purpose, so that the two ways to
// select the unit can be told apart.
TEST_F(UnitTrainScreenTest, TrainsAndCancelsThroughTheController) {
    openScreen(*barracks);
    barracks->onTrainButtonPressed();
    ASSERT_TRUE(waitForAnswers("trainUnit", 1));
    // Item3 is the tier index 2 that the screen selected on opening.
    EXPECT_EQ(bodies("trainUnit").at(0),
              (nlohmann::json{{"Item1", "12-7"}, {"Item2", 3}, {"Item3", 2}, {"Item4", -1}}));
    EXPECT_TRUE(barracks->unitNameText2->gameObject().activeSelf());
    EXPECT_NE(text(barracks->timeCostStaticStat).find("round(s)"), std::string::npos);
    EXPECT_GE(barracks->trainingProgressSlider->value(), 0.f);
    EXPECT_FALSE(interactable(barracks->trainButton));  // one unit at a time

    // Opening again while it trains selects its type; the slot tap shows the tier in training.
    barracks->close();
    // Tier 4 is researched while tier 2 trains. Reopening selects the highest tier, 4, and the
    // slot goes back to 2. ARCHER is selected beforehand, so that finding SPEARMAN again must come
    // from the opening.
    setTier(T::SPEARMAN, 4);
    barracks->selectedUnit = T::ARCHER;
    openScreen(*barracks);
    EXPECT_EQ(barracks->selectedUnit, T::SPEARMAN);
    EXPECT_EQ(barracks->selectedTier, 4);
    barracks->displayUnitstatsInSlot();
    EXPECT_EQ(barracks->selectedTier, 2);

    int warned = 0;
    // In a tutorial the cancel stops at the warning, before a request is made.
    UnitTrainBuildingScript::hooks.inAnyTutorial = [] { return true; };
    UnitTrainBuildingScript::hooks.showTutorialBlockedFeatureWarning = [&warned] { ++warned; };
    barracks->onCancelButtonPressed();
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_TRUE(bodies("cancelTrainUnit").empty());
    EXPECT_EQ(warned, 1);

    // An empty hook counts as no tutorial, so the same press now goes through.
    UnitTrainBuildingScript::hooks.inAnyTutorial = nullptr;
    barracks->onCancelButtonPressed();
    ASSERT_TRUE(waitForAnswers("cancelTrainUnit", 1));
    EXPECT_EQ(bodies("cancelTrainUnit").at(0), (nlohmann::json{{"Item1", "12-7"}, {"Item2", 8}}));
    EXPECT_FALSE(capital().getBuilding(BuildingType::BARRACKS)->productionplace);
    EXPECT_EQ(text(barracks->runningTrainingStatus), "empty");
}

// 10 gold do not cover the selected unit, so the screen waits for one resource. The later change
// reaches the model alone: no redisplay is called, and a single 16 ms frame has to notice it.
TEST_F(UnitTrainScreenTest, DetailsRefreshOnceTheGoldArrives) {
    std::vector<float> storages = me().playerResources.global_resource_storage;
    storages[0] = 10;
    ResourceManager::setGlobalResourceStorage(storages, eng->nowMs(), true);
    openScreen(*barracks);
    EXPECT_EQ(barracks->waitingForResourcesCount, 1);
    EXPECT_FALSE(interactable(barracks->trainButton));
    storages[0] = 5000;
    ResourceManager::setGlobalResourceStorage(storages, eng->nowMs(), true);
    eng->step(0.016f);
    EXPECT_EQ(barracks->waitingForResourcesCount, 0);
    EXPECT_TRUE(interactable(barracks->trainButton));
}

}  // namespace
