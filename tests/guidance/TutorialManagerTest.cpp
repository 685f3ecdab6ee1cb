/*
 * Drives the tutorial engine one frame at a time and checks when a stage starts, advances, pauses,
 * is skipped or fails. All tests but the typewriter one first swap in their own stages with
 * useStages, then move time with the engine clock and step, and read back the active tutorial, the
 * stage numbers, the panels and what reached the fake servers. The stage numbers live in the
 * static TM::tutorialStages, so writing to it is how a test puts a tutorial at a chosen stage or
 * marks it done. A stage has to reach STAGE_MIN_DURATION before a trigger can end it, which is why
 * the clock is advanced before a touch that should count.
 */
#include "guidance/TutorialManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TutorialFixture.h"
#include "core/ui/SmartText.h"
#include "engine/AudioLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "map/views/CameraController.h"
#include "map/views/CityView.h"
#include "map/views/MapView.h"
#include "menus/home/HomeMenu.h"

namespace {

using nlohmann::json;
using TM = TutorialManager;

// A stage that ends on a touch (the touch trigger), with a panel and a text.
TM::TutorialConfig::TutorialStage touchStage(TM::Positioning at = TM::LEFT_WOMAN,
                                             std::function<void()> onStart = nullptr,
                                             std::function<void()> onFinish = nullptr) {
    // The trigger asks for the live manager each time it runs instead of capturing one, so a stage
    // can be built before a manager exists; with none live it answers false. The second nullopt is
    // the view the stage asks for, which the gates test fills in.
    return {at,
            "text",
            [] { return TM::live() && TM::live()->justTouched; },
            std::nullopt,
            std::move(onStart),
            std::move(onFinish),
            true};
}

// The engine's tests run their own stages: the tutorials' own tables stay out of the way (the first
// would start at once, the replay one once it ends) unless a test gives a tutorial stages.
class TutorialEngine : public TutorialFixture {
protected:
    // The tables are emptied before the base SetUp, so whatever it builds already finds no stages.
    // The guards sit in a member because googletest destroys the fixture object after TearDown,
    // and that is when they give the tables back.
    void SetUp() override {
        for (int32_t id = 0; id < TM::TUTORIAL_COUNT; ++id)
            ownTablesAside.push_back(std::make_unique<ScopedTutorialStages>(id, std::vector<Stage>{}));
        TutorialFixture::SetUp();
    }
    // Put back after TearDown has put back the tests' own.
    std::vector<std::unique_ptr<ScopedTutorialStages>> ownTablesAside;
};

// A menu class a stage allows, and a subclass of it.
class AllowedMenu : public OverlayMenu {};
// Needed because the menu gate compares exact types: this class is refused while AllowedMenu is
// allowed, even though it derives from it.
class DerivedMenu final : public AllowedMenu {};

// Deactivates the object once the menu is on it, so a later isOpen() of true can only come from
// open() having been let through.
template <class Menu>
Menu* closedMenu(engine::GameObject& parent, const char* name) {
    engine::GameObject* o = parent.engine().createObject(name, &parent);
    o->addComponent<engine::RectTransform>();
    auto* m = o->addComponent<Menu>();
    o->setActive(false);
    return m;
}

// Pins the limit to the millisecond: a touch ending at 499 ms is dropped for good, and a fresh one
// from 500 ms on advances. The second stage is there so that advancing shows as stage 1 rather
// than as the end of the tutorial.
TEST_F(TutorialEngine, ATouchEndsAStageOnlyFromHalfASecondOnAndIsForgottenThatFrame) {
    useStages(0, {touchStage(), touchStage()});
    // The touch in the frame that starts the tutorial never counts.
    touch();
    // No separate step is needed before this, since touch() runs the frames that start the
    // tutorial.
    ASSERT_EQ(tutorial->activeTutorial, 0);
    EXPECT_EQ(stageOf(0), 0);
    EXPECT_TRUE(panelShown(TM::LEFT_WOMAN));

    // Press and release go into separate frames with the wait in between. The clock moves by what
    // is left to an age of 499 ms: a stage already 20 ms old gets 479 ms more.
    eng->input().touchDown(0, {10.f, 10.f});
    eng->step(0);
    eng->advanceClock(TM::STAGE_MIN_DURATION - 1 - stageAge());
    eng->input().touchUp(0, {10.f, 10.f});
    eng->step(0);
    EXPECT_EQ(stageOf(0), 0) << "a touch ending 499 ms after the start";
    // Now the stage is 500 ms old and old enough to end, so it would advance here if the earlier
    // touch were still remembered.
    eng->advanceClock(1);
    eng->step(0);
    EXPECT_EQ(stageOf(0), 0) << "the early touch was forgotten";
    EXPECT_FALSE(tutorial->justTouched);
    touch();
    EXPECT_EQ(stageOf(0), 1);
    EXPECT_EQ(tutorial->activeTutorial, 0);
}

TEST_F(TutorialEngine, NothingStartsOrAdvancesUnlessAliveWithTheCoverReady) {
    // The trigger reads this flag by reference, so the test decides when the stage may end without
    // sending any touch.
    bool done = false;
    useStages(0, {TM::TutorialConfig::TutorialStage(
                      TM::NONE, std::nullopt, [&] { return done; }, std::nullopt, nullptr, nullptr, true),
                  silentStage()});
    using S = RemotePlayerState;
    // A frame in each state where the player is not alive must leave activeTutorial at -1, which
    // means none is running.
    for (S state : {S::NOTSPAWNED, S::DEFEAT, S::SELECTINGSPAWNPOINT}) {
        SCOPED_TRACE(static_cast<int>(state));
        GameStateLoader::currState->playerState = state;
        eng->step(0);
        EXPECT_EQ(tutorial->activeTutorial, -1);
    }
    // Not ready: a fresh cover without load reports.
    GameStateLoader::currState->playerState = S::SPAWNEDANDALIVE;
    // The ready cover is kept aside and put back, so the cover is the only difference between the
    // frame that starts nothing and the one that starts the tutorial.
    Aufblende* ready = cover;
    ig->aufblende = eng->createObject("FreshCover")->addComponent<Aufblende>();
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, -1);
    ig->aufblende = ready;
    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 0);

    // With the trigger true and the stage old enough, only the player's state can still hold stage
    // 0 back in the loop below.
    done = true;
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    for (S state : {S::NOTSPAWNED, S::DEFEAT, S::SELECTINGSPAWNPOINT}) {
        GameStateLoader::currState->playerState = state;
        eng->step(0);
        EXPECT_EQ(stageOf(0), 0) << static_cast<int>(state);
    }
    GameStateLoader::currState->playerState = S::SPAWNEDANDALIVE;
    eng->step(0);
    EXPECT_EQ(stageOf(0), 1);
}

TEST_F(TutorialEngine, ProgressGoesToBothServersAndCompletingMarksTheTutorialFinished) {
    // Stored progress 1 stands for stages up to 1 having been completed before, so only stage 2
    // and later count as new to the main server.
    SettingsManager::writeGlobalRemoteSetting("tutorialtutorial-multiplayer__progress", 1);
    ASSERT_TRUE(savedAs(servers->mainServer(), (json{{"tutorialtutorial-multiplayer__progress", 1}})));
    // Counted after the setup write has arrived, so an unchanged count later proves that the first
    // two stages sent nothing there.
    const size_t mainSaves = servers->mainServer().requests("saveSettings").size();
    useStages(0, {touchStage(), touchStage(), touchStage(), touchStage()});
    eng->step(0);
    for (int32_t s = 0; s < 2; ++s) {
        eng->advanceClock(TM::STAGE_MIN_DURATION);
        touch();
        ASSERT_EQ(stageOf(0), s + 1);
    }
    // Stages 0 and 1 lie at or below the stored progress: the main server hears nothing.
    EXPECT_TRUE(savedAs(servers->worldServer(), (json{{"v1-tutorialStages", {2, 0, 0, 0, 0, 0, 0}}})));
    EXPECT_EQ(servers->mainServer().requests("saveSettings").size(), mainSaves);
    // Completing stage 2 passes the stored 1. The two servers get different numbers: the world
    // server stores the stage to run next, 3, while the main server stores the stage just
    // completed, 2.
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    EXPECT_TRUE(savedAs(servers->worldServer(), (json{{"v1-tutorialStages", {3, 0, 0, 0, 0, 0, 0}}})));
    EXPECT_TRUE(savedAs(servers->mainServer(), (json{{"tutorialtutorial-multiplayer__progress", 2}})));
    // The event carries the completed stage too, so it says 2 although stageOf(0) is already 3.
    EXPECT_EQ(analytics().back(),
              (platform::FakeAnalytics::Event{"tutorial_step-done",
                                              {{"tutorialId", int64_t{0}}, {"stage", int64_t{2}}}}));

    // Stage 3 is the last one, so the stage becomes DONE_STAGE instead of 4, and the finished mark
    // is saved together with progress 3.
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    EXPECT_EQ(tutorial->activeTutorial, -1);
    EXPECT_EQ(stageOf(0), TM::DONE_STAGE);
    EXPECT_TRUE(TM::tutorialFinished(0));
    EXPECT_FALSE(panelShown(TM::LEFT_WOMAN));
    EXPECT_TRUE(
        savedAs(servers->worldServer(), (json{{"v1-tutorialStages", {TM::DONE_STAGE, 0, 0, 0, 0, 0, 0}}})));
    EXPECT_TRUE(savedAs(servers->mainServer(), (json{{"tutorialtutorial-multiplayer__progress", 3},
                                                     {"tutorial-finished_tutorial-multiplayer_", 1}})));
    EXPECT_EQ(analytics().back(),
              (platform::FakeAnalytics::Event{"tutorial_finish", {{"tutorialId", int64_t{0}}}}));
}

TEST_F(TutorialEngine, SkippingStoresTheDoneStageWithoutTheFinishedMark) {
    useStages(0, {touchStage(), touchStage()});
    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 0);
    // The button depends on the finished mark in the global settings, which is still unset here.
    EXPECT_FALSE(tutorial->skipButton->gameObject().activeSelf()) << "never finished anywhere";
    // A skip ends the tutorial in this world only. Leaving out the finished mark keeps a skipped
    // tutorial distinct from a completed one, and the null read below checks that.
    tutorial->skipTutorial();
    EXPECT_EQ(tutorial->activeTutorial, -1);
    EXPECT_EQ(stageOf(0), TM::DONE_STAGE);
    EXPECT_TRUE(
        savedAs(servers->worldServer(), (json{{"v1-tutorialStages", {TM::DONE_STAGE, 0, 0, 0, 0, 0, 0}}})));
    EXPECT_TRUE(
        SettingsManager::readGlobalRemoteSetting("tutorial-finished_tutorial-multiplayer_").is_null());

    // Finished in another world: the skip button shows.
    TM::tutorialStages[0] = 0;
    // The mark is global while the stages belong to the world, so setting it by hand with stage 0
    // looks just like a new world after a finish elsewhere.
    SettingsManager::writeGlobalRemoteSetting("tutorial-finished_tutorial-multiplayer_", 1);
    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 0);
    ASSERT_TRUE(tutorial->skipButton->gameObject().activeSelf());
    // Goes through the button rather than skipTutorial(), so the wiring of the click is covered as
    // well.
    tutorial->skipButton->button()->click();
    EXPECT_EQ(tutorial->activeTutorial, -1);
    EXPECT_EQ(stageOf(0), TM::DONE_STAGE);
}

TEST_F(TutorialEngine, InitReadsTheStoredStagesAndMigratesTheOldKey) {
    useStages(0, {silentStage()});
    struct Case {
        const char* name;
        const char* stored;
        std::vector<int32_t> stages;
        bool rewritten;
    };
    // A short list is padded with zeros, so two stored entries give seven stages. When the old key
    // is present it wins over the new one: the stored [2] is ignored and all seven tutorials get
    // MIGRATED_STAGE.
    const Case cases[] = {
        {"nothing stored", "{}", {0, 0, 0, 0, 0, 0, 0}, false},
        {"a JSON null", R"({"v1-tutorialStages": null})", {0, 0, 0, 0, 0, 0, 0}, false},
        {"an older client's two", R"({"v1-tutorialStages": [3, 100000]})", {3, 100000, 0, 0, 0, 0, 0}, false},
        {"the old key", R"({"tutorialStages": [1], "v1-tutorialStages": [2]})",
         std::vector<int32_t>(7, TM::MIGRATED_STAGE), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second load starts with the stages of the first still in memory, which shows that
        // init replaces them instead of adding to them.
        for (int load = 0; load < 2; ++load) {
            SettingsManager::initRemoteWorldSettings(std::string(c.stored));
            TM::init();
            EXPECT_EQ(TM::tutorialStages, c.stages);
            const json written = SettingsManager::readWorldRemoteSetting("v1-tutorialStages");
            // A migration must also write its result under the new key; for the other cases
            // nothing is checked about writing.
            if (c.rewritten) EXPECT_EQ(written, json(c.stages)) << "load " << load;
        }
    }
    // Relies on the old key being the last case in the table, since it reads the stages that case
    // left behind.
    EXPECT_TRUE(TM::tutorialFinished(0)) << "migrated";
}

TEST_F(TutorialEngine, ClosingAPausableTutorialsMenuCancelsItAndReopeningResumesTheStage) {
    bool menuOpen = true, otherOpen = false;
    int starts = 0, finishes = 0;
    // Tutorial 0 is marked done to leave the field to tutorials 1 and 2, whose show conditions the
    // test controls.
    TM::tutorialStages[0] = TM::DONE_STAGE;
    useStages(1,
              {touchStage(),
               touchStage(
                   TM::RIGHT_MAN, [&] { ++starts; }, [&] { ++finishes; }),
               touchStage()},
              [&] { return menuOpen; });
    // Set up in the same way as tutorial 1, so whether a tutorial pauses depends on which tutorial
    // it is and not on these arguments.
    useStages(2, {touchStage(), touchStage()}, [&] { return otherOpen; });
    eng->step(0);
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    ASSERT_EQ(stageOf(1), 1);
    // Set by hand so that the reset to -1 by the cancel can be seen.
    tutorial->currentlyAllowedResearchId = 4;
    EXPECT_EQ(starts, 1);

    // Closing the menu cancels within one frame. The stage's finish action runs so that it can
    // undo what its start action did, but the stage number stays at 1, which makes resuming
    // possible.
    menuOpen = false;
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, -1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(stageOf(1), 1);
    EXPECT_FALSE(panelShown(TM::RIGHT_MAN));
    EXPECT_EQ(tutorial->currentlyAllowedResearchId, -1);

    // Resuming runs the start action of stage 1 again, so start actions have to bear being run
    // more than once.
    menuOpen = true;
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, 1);
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(panelShown(TM::RIGHT_MAN));

    // A tutorial that is not pausable runs on once its condition stops holding.
    tutorial->skipTutorial();
    otherOpen = true;
    menuOpen = false;
    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 2);
    // The same change that cancelled tutorial 1 leaves tutorial 2 running.
    otherOpen = false;
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorial, 2);
}

TEST_F(TutorialEngine, GatesAnswerFromTheRunningStage) {
    using V = CEO::ViewType;
    // The trigger never fires, so the stages differ only in the view they ask for and move only
    // when the test writes the stage number.
    const auto stage = [](std::optional<V> view) {
        return TM::TutorialConfig::TutorialStage(
            TM::NONE, std::nullopt, [] { return false; }, view, nullptr, nullptr, true);
    };
    useStages(0, {stage(std::nullopt), stage(V::CITY), stage(std::nullopt), stage(std::nullopt)});
    HomeMenu* home = HomeMenu::build(*canvas);
    engine::GameObject* views = eng->createObject("Views");
    views->setActive(false);
    ig->mapView = views->addComponent<MapView>();
    ig->cityView = views->addComponent<CityView>();
    // Each assignment hands a camera to its view and also yields the pointer for the list, so the
    // cancel check further down covers both.
    const std::vector<CameraController*> cameras = {
        ig->mapView->cameraController = eng->createObject("MapRig")->addComponent<CameraController>(),
        ig->cityView->cameraController = eng->createObject("CityRig")->addComponent<CameraController>()};

    // None running: everything allowed.
    EXPECT_TRUE(CEO::hooks.isSwitchToViewAllowed(V::MAP));
    EXPECT_TRUE(CEO::hooks.isSwitchToViewAllowed(V::CITY));
    EXPECT_FALSE(TM::Live::inAnyTutorial());
    EXPECT_TRUE(TM::Live::isBuildingAllowed(BuildingType::FARM));

    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 0);
    struct Case {
        int32_t stage;
        bool map, city;
    };
    // A view is open if the running stage or the one after it asks for it. Stage 0 names no view
    // but allows the city because stage 1 wants it; stage 2 is followed by a stage without a view,
    // so both switches are refused.
    for (const Case& c : {Case{0, false, true}, Case{1, false, true}, Case{2, false, false}}) {
        SCOPED_TRACE(c.stage);
        TM::tutorialStages[0] = c.stage;
        EXPECT_EQ(CEO::hooks.isSwitchToViewAllowed(V::MAP), c.map);
        EXPECT_EQ(CEO::hooks.isSwitchToViewAllowed(V::CITY), c.city);
    }
    auto* allowed = closedMenu<AllowedMenu>(*canvas, "Allowed");
    auto* derived = closedMenu<DerivedMenu>(*canvas, "Derived");
    tutorial->currentlyAllowedOverlayMenu = std::type_index(typeid(AllowedMenu));
    struct MenuCase {
        OverlayMenu* menu;
        bool opens;
    };
    // The home menu opens although the stage allows only AllowedMenu, so the player can get back
    // home during a tutorial.
    for (const MenuCase& c : {MenuCase{allowed, true}, MenuCase{derived, false}, MenuCase{home, true}}) {
        SCOPED_TRACE(c.menu->gameObject().name());
        c.menu->open(false);
        EXPECT_EQ(c.menu->isOpen(), c.opens);
        EXPECT_EQ(warningText(), c.opens ? "" : "finish_tutorial_first");
        // Menu and warning are cleared after each case, or the text of a refused menu would be
        // read again in the next one. No warning object may exist yet, hence the null test.
        OverlayMenu::closeAll();
        if (engine::GameObject* w = g->toastManager->messageWarning.get()) w->setActive(false);
    }
    tutorial->currentlyAllowedBuildingType = static_cast<int32_t>(BuildingType::FARM);
    EXPECT_TRUE(TM::Live::isBuildingAllowed(BuildingType::FARM));
    EXPECT_FALSE(TM::Live::isBuildingAllowed(BuildingType::MARKET));
    // No research or unit was named, and while a tutorial runs that means refused, not
    // unrestricted.
    EXPECT_FALSE(TM::Live::isResearchAllowed(3));
    EXPECT_FALSE(TM::Live::isUnitTrainAllowed(PlayerEntityType::SPEARMAN));

    // Both cameras are handed back on a cancel, whatever the stages set.
    for (CameraController* camera : cameras) camera->directInputEnabled = false;
    tutorial->cancelTutorial();
    for (CameraController* camera : cameras) EXPECT_TRUE(camera->directInputEnabled);
    EXPECT_FALSE(TM::Live::inAnyTutorial());
    EXPECT_TRUE(TM::Live::isBuildingAllowed(BuildingType::MARKET));
    // With none running, a cancel still resets the panels and the skip button.
    tutorial->advisor.tutorialParents[0]->setActive(true);
    // Shown by hand with no tutorial active, so the cancel may not return early before its
    // clean-up.
    tutorial->skipButton->gameObject().setActive(true);
    tutorial->cancelTutorial();
    EXPECT_FALSE(panelShown(0));
    EXPECT_FALSE(tutorial->skipButton->gameObject().activeSelf());
}

TEST_F(TutorialEngine, FailingStageActionsAndTriggersAreReportedAndSkipTheTutorial) {
    TM::tutorialStages[0] = TM::DONE_STAGE;
    bool menuOpen = true;
    const auto fail = [] { throw std::runtime_error("boom"); };
    useStages(1, {touchStage(), touchStage(), touchStage(TM::LEFT_MAN, fail)}, [&] { return menuOpen; });
    // Starting at stage 1 makes the next touch enter stage 2, whose start action throws.
    TM::tutorialStages[1] = 1;
    eng->step(0);
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    EXPECT_EQ(stageOf(1), TM::DONE_STAGE);
    EXPECT_EQ(tutorial->activeTutorial, -1);
    ASSERT_FALSE(reports().empty());
    // rfind with position 0 is a test for the beginning of the text: the tutorial id 1 and the
    // stage 2 must follow the phrase, and the rest of the message is left open.
    EXPECT_EQ(reports().back().message.rfind("error in tutorial start 1 2 ", 0), 0u)
        << reports().back().message;

    // A failing cancel is reported and the cancel goes on.
    useStages(2, {touchStage(TM::LEFT_WOMAN, nullptr, fail)}, [] { return true; });
    eng->step(0);
    ASSERT_EQ(tutorial->activeTutorial, 2);
    // The finish action throws in the middle of the cancel, yet the panel must still be hidden and
    // no tutorial left active.
    tutorial->cancelTutorial();
    EXPECT_EQ(tutorial->activeTutorial, -1);
    EXPECT_FALSE(panelShown(TM::LEFT_WOMAN));
    EXPECT_EQ(reports().back().message.rfind("error in tutorial cancel 2 0 ", 0), 0u);

    // A throwing show trigger: reported once, the tutorial stored as done.
    TM::tutorialStages[2] = TM::DONE_STAGE;
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    useStages(3, {touchStage()}, []() -> bool { throw std::runtime_error("bad trigger"); });
    const size_t before = reports().size();
    // Two frames but one report: the first failure stores the tutorial as done, so its trigger is
    // not asked again in the second.
    eng->step(0);
    eng->step(0);
    EXPECT_EQ(reports().size(), before + 1);
    EXPECT_EQ(reports().back().message.rfind("error in tutorial trigger 3 0 ", 0), 0u);
    EXPECT_EQ(stageOf(3), TM::DONE_STAGE);
    EXPECT_EQ(SettingsManager::readWorldRemoteSetting("v1-tutorialStages").at(3), TM::DONE_STAGE);
}

TEST_F(TutorialEngine, TheTypewriterAddsACharacterOrAWholeTagEveryHundredthOfASecond) {
    struct Case {
        const char* message;
        std::vector<std::string> shown;
    };
    // The first case pauses on a full tag: "ab" grows to "ab<b>" in one step, then to "ab<b>c". In
    // the second the tag is never closed, so the rest "<b" appears at once. The repeated last
    // entry shows that a finished text stays as it is.
    const Case cases[] = {
        {"ab<b>c</b>", {"a", "ab", "ab<b>", "ab<b>c", "ab<b>c</b>", "ab<b>c</b>"}},
        {"a<b", {"a", "a<b", "a<b"}},
    };
    engine::RichText* label = tutorial->advisor.tutorialTexts[TM::LEFT_MAN]->label();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        tutorial->slowWrite(c.message, TM::LEFT_MAN);
        // The first character is read before any step, because slowWrite puts it on the label
        // itself.
        std::vector<std::string> shown{label->text};
        for (size_t i = 1; i < c.shown.size(); ++i) {
            eng->step(0.01f);
            shown.push_back(label->text);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(TutorialEngine, AVoiceLineSpeaksInTheSetLanguageElseTheAdvisorSoundPlaysForANewPanel) {
    // The key joins the tutorial's name and the stage's text key, and the clips are in order of
    // language number. With two clips, language 1 finds voice-1 and language 2 finds none.
    tutorial->advisor.voiceLines = {{"tutorial-multiplayer_text",
                                     {SoundStorage::Sound{engine::AudioClip{"voice-0", 1.f}},
                                      SoundStorage::Sound{engine::AudioClip{"voice-1", 1.f}}}}};
    // The lines were replaced after set-up, so the lookup has to be built again before they can be
    // found.
    tutorial->advisor.indexVoiceLines();
    useStages(0, {touchStage(TM::RIGHT_WOMAN), touchStage(TM::RIGHT_WOMAN), touchStage(TM::LEFT_MAN)});
    // Reading also empties the log, so each call returns only what has played since the one
    // before.
    const auto clips = [] {
        std::vector<std::string> out;
        for (const auto& e : engine::AudioLog::entries()) out.push_back(e.clip);
        engine::AudioLog::clear();
        return out;
    };
    struct Case {
        int32_t language;
        std::vector<std::string> heard;
    };
    const std::string female = "tutorialTalkFemale";
    for (const Case& c : {Case{2, {female}}, Case{1, {"voice-1"}}}) {
        SCOPED_TRACE(c.language);
        SettingsManager::writeGlobalDiskSetting("language", c.language);
        // Cancelling hides the panel, so the restart from stage 0 counts as a new panel again. The
        // clips() call after it throws away sounds from before the measured frame.
        tutorial->cancelTutorial();
        TM::tutorialStages[0] = 0;
        clips();
        eng->step(0);
        ASSERT_EQ(tutorial->activeTutorial, 0);
        EXPECT_EQ(clips(), c.heard);
    }
    // The same panel again, in a language without a clip: nothing.
    SettingsManager::writeGlobalDiskSetting("language", 2);
    // Stage 1 uses the same RIGHT_WOMAN panel as stage 0, so the advisor sound has no reason to
    // repeat.
    eng->advanceClock(TM::STAGE_MIN_DURATION);
    touch();
    ASSERT_EQ(stageOf(0), 1);
    EXPECT_EQ(clips(), std::vector<std::string>{});
}

}  // namespace
