#include "guidance/FirstMultiplayerTutorial.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TutorialFixture.h"
#include "core/ui/SmartButton.h"
#include "guidance/ButtonNavigator.h"
#include "engine/ui/Button.h"
#include "interaction/SharedCanvasController.h"
#include "interaction/LootMenu.h"
#include "interaction/TurnInfoWindow.h"
#include "menus/city/CraftingMenu.h"
#include "world/model/RealtimeCity.h"

namespace {

using TM = TutorialManager;
using View = CEO::ViewType;

// The tutorial component with the HUD and the button pointer, but no map: every map search finds
// nothing there.
class FirstTutorial : public TutorialFixture {
protected:
    void SetUp() override {
        TutorialFixture::SetUp();
        hud = SharedCanvasController::build(*canvas);
        ig->sharedCanvasController = hud;
        ig->buttonNavigator = ButtonNavigator::build(*canvas);
        tutorial->deactivateInFirstMultiplayerTutorial = {hud->researchButtonStackedActivate,
                                                          hud->questButtonStackedActivate};
    }
    // The first tutorial starts (again) at stage s, as after a world load that stored s.
    void startAt(int32_t s) {
        tutorial->cancelTutorial();
        TM::tutorialStages[0] = s;
        eng->step(0);
    }
    const TM::TutorialConfig::TutorialStage& stage(int32_t s) const {
        return TM::tutorialConfigs().at(0).stages.at(static_cast<size_t>(s));
    }
    // Runs frames 100 ms apart until the stored stage of tutorial 0 is not s any more (at most 3 s).
    bool leaves(int32_t s) {
        for (int i = 0; i < 30 && stageOf(0) == s; ++i) {
            eng->advanceClock(100);
            eng->step(0);
        }
        return stageOf(0) != s;
    }

    SharedCanvasController* hud = nullptr;
};

struct Row {
    int32_t stage;
    std::optional<std::string> tag;
    TM::Positioning speaker;
    std::optional<View> view;
    bool cam;
};

}  // namespace

// The table of the tutorial as the player meets it: text, speaker, view and camera per stage.
TEST_F(FirstTutorial, StagesCarryTheirTextsSpeakersViewsAndCameras) {
    const std::vector<Row> rows = {
        {0, "welcome1", TM::LEFT_WOMAN, std::nullopt, true},
        {2, "welcome3", TM::LEFT_WOMAN, std::nullopt, true},
        {3, "cities", TM::LEFT_WOMAN, View::MAP, false},
        {7, "show-resource", TM::LEFT_WOMAN, View::MAP, false},
        {8, std::nullopt, TM::NONE, View::MAP, true},
        {9, "realworld-spearman", TM::LEFT_MAN, View::MAP, false},
        {10, std::nullopt, TM::NONE, View::MAP, true},
        {12, "first-command-made", TM::LEFT_MAN, View::MAP, true},
        {13, "confirm-hourly-rounds", TM::LEFT_MAN, std::nullopt, true},
        {15, "open-researchtree", TM::RIGHT_WOMAN, View::MAP, false},
        {16, std::nullopt, TM::NONE, View::MAP, false},
        {20, "ruine-loot", TM::LEFT_WOMAN, View::MAP, true},
        {22, "enter-city", TM::LEFT_WOMAN, View::MAP, false},
        {23, "empty-city", TM::LEFT_WOMAN, View::CITY, true},
        {32, "build-settler", TM::RIGHT_WOMAN, View::CITY, true},
        {34, "end", TM::LEFT_WOMAN, View::CITY, true},
        {35, std::nullopt, TM::NONE, View::CITY, true},
    };
    ASSERT_EQ(TM::tutorialConfigs().at(0).stages.size(), 36u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stage);
        EXPECT_EQ(stage(r.stage).lang_storage_tag, r.tag);
        EXPECT_EQ(stage(r.stage).positioning, r.speaker);
        EXPECT_EQ(stage(r.stage).view, r.view);
        EXPECT_EQ(stage(r.stage).allowCamMovement, r.cam);
    }
    // Stage 22 asks for the map, but the player may already enter the city the next stage asks for.
    TM::tutorialStages[0] = 22;
    tutorial->activeTutorial = 0;
    EXPECT_TRUE(tutorial->isSwitchToViewAllowed(View::CITY));
    TM::tutorialStages[0] = 21;
    EXPECT_FALSE(tutorial->isSwitchToViewAllowed(View::CITY));
    tutorial->activeTutorial = -1;
}

// Starting: the HUD elements hide; stage 12 (resumed as after a reload) points at the round button
// and ends on its click, although no round pop-up opens in a tutorial; the end shows them again.
TEST_F(FirstTutorial, RoundButtonClickEndsStageTwelveAndTheHiddenHudComesBack) {
    startAt(12);
    ASSERT_EQ(tutorial->activeTutorial, 0);
    ASSERT_EQ(stageOf(0), 12);
    EXPECT_FALSE(hud->researchMenuButton->gameObject().activeSelf());
    EXPECT_FALSE(hud->questParent->activeSelf());
    EXPECT_TRUE(panelShown(TM::LEFT_MAN));
    EXPECT_EQ(ig->buttonNavigator->currentNavigationTarget(), 0);
    EXPECT_EQ(*tutorial->currentlyAllowedOverlayMenu, std::type_index(typeid(TurnInfoWindow)));

    eng->advanceClock(TM::STAGE_MIN_DURATION);
    eng->step(0);
    EXPECT_EQ(stageOf(0), 12) << "not before the click";
    ASSERT_TRUE(hud->nextRoungInButton->button()->click());
    eng->step(0);
    EXPECT_TRUE(tutorial->nextTurnInButtonClicked);
    EXPECT_EQ(stageOf(0), 13);

    tutorial->skipTutorial();
    EXPECT_TRUE(hud->researchMenuButton->gameObject().activeSelf());
    EXPECT_TRUE(hud->questParent->activeSelf());
}

// Without a spearman (this record has no units) stage 10 shows no hint and ends after its minimum;
// stage 33 ends only for a settler in the barracks.
TEST_F(FirstTutorial, AttackStageWithoutSpearmanEndsAtOnceAndTheSettlerStageOnlyForSettlers) {
    EXPECT_EQ(FirstMultiplayerTutorial::firstSpearman(), nullptr);
    EXPECT_TRUE(FirstMultiplayerTutorial::attackOrderGiven());
    startAt(10);
    ASSERT_EQ(stageOf(0), 10);
    const int64_t started = tutorial->stageStartTimestamp;
    ASSERT_TRUE(leaves(10));
    EXPECT_GE(Utils::Now() - started, TM::STAGE_MIN_DURATION);
    tutorial->skipTutorial();

    RealtimeCity::Building* barracks = capital().getBuilding(BuildingType::BARRACKS);
    ASSERT_NE(barracks, nullptr);
    const auto& settlerDone = stage(33).finishTrigger;
    barracks->productionplace.reset();
    EXPECT_FALSE(settlerDone());
    barracks->productionplace = std::tuple{PlayerEntityType::SPEARMAN, 1, 0};
    EXPECT_FALSE(settlerDone());
    barracks->productionplace = std::tuple{PlayerEntityType::SETTLER, 1, 0};
    EXPECT_TRUE(settlerDone());
}

// A stage action that meets no target skips the tutorial: no ruin in sight (no map here) at stage 14,
// reported and stored as done.
TEST_F(FirstTutorial, NoRuinInRangeIsReportedAndSkipsTheTutorial) {
    startAt(14);
    EXPECT_EQ(tutorial->activeTutorial, -1);
    EXPECT_EQ(stageOf(0), TM::DONE_STAGE);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().message.rfind("error in tutorial start 0 14 ", 0), 0u) << reports().back().message;
    EXPECT_EQ(SettingsManager::readWorldRemoteSetting("v1-tutorialStages").at(0), TM::DONE_STAGE);
    EXPECT_TRUE(hud->questParent->activeSelf());
}

namespace {

// The feature tutorials, with the first one done unless a test says otherwise.
class FeatureTutorial : public FirstTutorial {
protected:
    void SetUp() override {
        FirstTutorial::SetUp();
        tutorial->cancelTutorial();
        TM::tutorialStages[0] = TM::DONE_STAGE;
        ig->lootMenu = LootMenu::build(*canvas);
        ig->craftingMenu = CraftingMenu::build(*canvas);
    }
    // Runs frames 100 ms apart until the tutorial's stored stage is not s any more (at most 3 s).
    bool leavesStage(int32_t id, int32_t s) {
        for (int i = 0; i < 30 && stageOf(id) == s; ++i) {
            eng->advanceClock(100);
            eng->step(0);
        }
        return stageOf(id) != s;
    }
};

}  // namespace

// Tutorials 1 to 6 wait for the first tutorial, whatever their triggers say; tutorial 6 then starts
// on a conflicting move.
TEST_F(FeatureTutorial, NoneStartsBeforeTheFirstIsDoneAndUnitStacksStartOnAConflictingMove) {
    TM::tutorialStages[0] = 0;
    tutorial->conflictingMovePlanned = tutorial->ruineLootWindowOpened = tutorial->pirateLootWindowOpened = true;
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, 0);
    tutorial->skipTutorial();
    for (int32_t id = 1; id < 6; ++id) TM::tutorialStages[static_cast<size_t>(id)] = TM::DONE_STAGE;
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, 6);
    EXPECT_TRUE(panelShown(TM::LEFT_MAN));
}

// Tutorial 2 after the loot window was already closed: stage 1 ends after its minimum; its end leads
// into the forge, and tutorial 1 starts in the next frame.
TEST_F(FeatureTutorial, LootTutorialAfterTheWindowClosedEndsInTheForgeAndTheForgeTutorialFollows) {
    for (int32_t id : {1, 3, 4, 5, 6}) TM::tutorialStages[static_cast<size_t>(id)] = id == 1 ? 0 : TM::DONE_STAGE;
    tutorial->ruineLootWindowOpened = true;
    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 2);
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    ASSERT_EQ(stageOf(2), 1);
    const int64_t started = tutorial->stageStartTimestamp;
    ASSERT_TRUE(leavesStage(2, 1));
    EXPECT_GE(Utils::Now() - started, TM::STAGE_MIN_DURATION);
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    ASSERT_EQ(stageOf(2), 3);
    EXPECT_EQ(ig->buttonNavigator->currentNavigationTarget(), 0);
    ig->craftingMenu->open(false);
    eng->step(0);
    ASSERT_TRUE(ig->craftingMenu->isOpen()) << "the stage allows the forge";
    ASSERT_TRUE(leavesStage(2, 3));
    EXPECT_EQ(stageOf(2), TM::DONE_STAGE);
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, 1);
}
