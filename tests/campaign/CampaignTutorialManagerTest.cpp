/*
 * Drives the level 0 campaign tutorial through real engine frames against a local server and
 * checks what the player would notice: stage number, advisor panels, sounds, warnings, camera
 * lock, stored progress and analytics. The fixture builds the scene once per test; a test then
 * calls startLevel, after which it either walks the stages with frame, touch and give, or lands on
 * one with jumpTo. Triggers read the orders held by the fight manager's units, so writing or
 * removing a unit there is how a test makes a stage end or fail. One test needs no scene and
 * compares the static stage table with its expected rows.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignView.h"
#include "core/app/PrefabStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/TouchReader.h"
#include "engine/AudioLog.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RichText.h"
#include "guidance/ButtonNavigator.h"
#include "map/views/CameraController.h"
#include "platform/FakeAnalytics.h"
#include "platform/Platform.h"
#include "scenes/CampaignScene.h"
#include "support/LocalServerFixture.h"
#include "testserver/CampaignRoutes.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
using CTM = CampaignTutorialManager;
using P = CTM::Positioning;
using CommandType = UnitCommand::CommandType;

// Builds an order in the shape the tutorial compares with ==. The path is kept for a MOVE only;
// for another type it is dropped, so an attack is described by its start tile and the target tile
// passed last.
UnitCommand order(CommandType type, int64_t unit, Int2D from, std::vector<Int2D> path = {}, Int2D at = {}) {
    UnitCommand c;
    c.commandType = type;
    c.uniqueid = unit;
    c.startpoint = from;
    c.destination = at;
    if (type == CommandType::MOVE) c.moveTo = std::move(path);
    return c;
}

// The campaign scene against the local campaign server in level 0 with its opening replay ended, the
// tutorial's panels in English, the touch reader, and empty remote settings.
class CampaignTutorial : public LocalServerFixture {
protected:
    // The order matters: account and token first, then the global storages, then the disk path and
    // settings, then the server and world configuration, and the scene last, because it is built
    // on top of them. A failed ASSERT here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        LocalServerFixture::SetUp();
        servers->serveAccountsAndWorlds(eng->nowMs());
        me = servers->accounts()->addAccount("Recruit");
        servers->accounts()->patchRecord(me, {{"campaignProgress", {1, 1, 0, 0, 0}}});  // level 1 open
        token = servers->accounts()->issueToken(me);
        engine::GameObject& keep = g->gameObject();
        g->prefabStorage = PrefabStorage::build(keep);
        g->uiStorage = UiStorage::build(keep);
        g->toastManager = ToastManager::build(keep);
        g->touchReader = TouchReader::build(keep);
        g->soundStorage = keep.addComponent<SoundStorage>();
        // Both advisor clips share the prefix "tutorialTalk". A test can thus tell the man's voice
        // by its full name and prove silence by finding no clip with the prefix.
        g->soundStorage->tutorialTalkFemale.clip_DE = engine::AudioClip{"tutorialTalkFemale", 0.1f};
        g->soundStorage->tutorialTalkMale.clip_DE = engine::AudioClip{"tutorialTalkMale", 0.1f};
        g->mainSoundSystem = MainSoundSystem::build(keep);
        g->globalMeManager = keep.addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(me);
        // With the record's stars the scene's entry shows the level menu; the tests start levels.
        g->globalMeManager->setGlobalMe(*GlobalMeManager::GlobalMe::fromJson(*servers->accounts()->record(me)));
        engine::GameObject* languages = eng->createObject("Languages");
        // The object stays inactive while the component is added and its languages are filled in,
        // so that it is first activated with its table complete.
        languages->setActive(false);
        g->languageStorage = languages->addComponent<LanguageStorage>();
        g->languageStorage->languages =
            LanguageStorage::shippedLanguages(std::filesystem::path(SOURCE_DIR) / "data" / "lang");
        languages->setActive(true);
        // The campaign scene is loaded further down, and the text lookup must outlive that load
        // because g->languageStorage keeps pointing at this object.
        eng->dontDestroyOnLoad(languages);
        // The process id keeps test processes running side by side out of each other's files.
        // Removing the directory first clears what an earlier process with the same id may have
        // left.
        home = std::filesystem::temp_directory_path() / ("campaign-tutorial-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        // Stored progress is read back by several tests, so it has to start empty; a value found
        // later was then written during the test itself.
        SettingsManager::initGlobalRemoteSettings(std::nullopt);
        net->setMainServerAuth(token);
        GameServerInstance campaign;
        campaign.ip = "127.0.0.1";
        campaign.port = servers->campaignServer().port();
        net->setGameServer(campaign, token);
        std::string error;
        ASSERT_TRUE(ConfigManager::initWorldConfig(testserver::CampaignRoutes::campaignDocument(), -1, &error))
            << error;
        eng->registerScene("CampaignScene", [](engine::Engine& e) { CampaignScene::build(e); });
        eng->loadScene("CampaignScene");
        // One frame with no elapsed time lets the requested scene come up. The pointers below are
        // taken only after CS::S is known to exist.
        eng->step(0);
        ASSERT_TRUE(CS::S);
        view = CS::S->campaignView;
        tutorial = CS::S->tutorialManager;
    }
    // The directory goes last, so whatever the base class shuts down can still reach its files.
    void TearDown() override {
        LocalServerFixture::TearDown();
        std::filesystem::remove_all(home);
    }

    // Opens a level and returns once its opening replay is over. A timeout comes back as a failed
    // AssertionResult, so callers wrap it in ASSERT_TRUE to stop before touching a map that is not
    // there.
    testing::AssertionResult startLevel(int32_t level) {
        view->setLevelId(level);
        view->enterView();
        auto built = waitFor("the level's map", [&] { return view->levelDetails.has_value(); });
        if (!built) return built;
        // At most 400 steps of 0.1 seconds, or 40 seconds of engine time. The check after the loop
        // separates a finished replay from an exhausted limit.
        for (int i = 0; i < 400 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
        if (view->fightManager->isInAnimation()) return testing::AssertionFailure() << "the replay still runs";
        return testing::AssertionSuccess();
    }
    // Past the least stage time, a finger down and up, one frame each.
    void touch() {
        eng->advanceClock(CTM::STAGE_MIN_DURATION);
        eng->input().touchDown(0, {10.f, 10.f});
        eng->step(0);
        eng->input().touchUp(0, {10.f, 10.f});
        eng->step(0);
    }
    // The clips played since the last call.
    static std::vector<std::string> clips() {
        // Reading also empties the shared log, so a sound from an earlier stage cannot satisfy or
        // spoil a later check.
        std::vector<std::string> out;
        for (const auto& e : engine::AudioLog::entries()) out.push_back(e.clip);
        engine::AudioLog::clear();
        return out;
    }
    // Past the least stage time, one frame.
    void frame() {
        eng->advanceClock(CTM::STAGE_MIN_DURATION);
        eng->step(0);
    }
    // The enum value doubles as the index into the panel list, so only a position that has a panel
    // may be passed.
    bool panelShown(P p) const {
        return tutorial->advisor.tutorialParents.at(static_cast<size_t>(p))->activeSelf();
    }
    // The panel's text once the typewriter is done with it.
    std::string panelText(P p) {
        // Up to 2000 steps of 0.01 seconds, or 20 seconds of writing. Past that the unfinished
        // text is returned, and the caller's comparison fails instead of the test hanging.
        for (int i = 0; i < 2000 && tutorial->advisor.typewriter().isWriting(); ++i) eng->step(0.01f);
        return tutorial->advisor.tutorialTexts.at(static_cast<size_t>(p))->label()->text;
    }
    std::string text(const char* key) const { return g->languageStorage->getText(key); }
    // Gives an empty string when no warning has been created yet or when it is hidden, so "" means
    // the player sees none.
    std::string warningText() const {
        engine::GameObject* toast = g->toastManager->messageWarning.get();
        if (!toast || !toast->activeSelf()) return "";
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }
    Player::RealtimeUnit& unit(int64_t id) { return view->fightManager->realtimeUnits.at(id); }
    // Stores a fresh copy directly on the unit, without passing through isCampaignCommandAllowed.
    // Tests can therefore plant an order the current stage would refuse, and must ask the gate
    // separately.
    void give(const UnitCommand& c) { unit(c.uniqueid).command = std::make_shared<UnitCommand>(c); }
    size_t eventsNamed(const std::string& name) const {
        size_t n = 0;
        for (const auto& e : doubles->doubles().analytics.events()) n += e.name == name ? 1 : 0;
        return n;
    }
    // Runs the stage machine to stage s of level 0 by starting it there.
    void jumpTo(int32_t s) {
        // Both fields must be set before the call, since they select the stage to start. Nothing
        // is finished for the stages jumped over, so a later progress or event check sees only
        // what ended after the jump.
        tutorial->activeTutorial = 0;
        tutorial->activeTutorialStage = s;
        tutorial->startTutorialStage();
    }

    int64_t me = 0;
    std::string token;
    std::filesystem::path home;
    // Borrowed from the loaded scene, which owns both; they are set at the end of SetUp.
    CampaignView* view = nullptr;
    CTM* tutorial = nullptr;
};

// Pins the stage table row by row, with the row index as the stage number. Other tests and the
// stored progress use these numbers, so inserting or moving a stage breaks them too.
TEST(CampaignTutorialConfig, Level0HasItsNineteenStagesWithTheirAdvisorsAndCamera) {
    const auto& configs = CTM::tutorialConfigs();
    // The size checks are ASSERTs because the lines after them index into the lists.
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].campaignLevelId, 0);
    const auto& stages = configs[0].stages;
    ASSERT_EQ(stages.size(), 19u);
    // A null tag means the stage has no text. The rows with a false camera flag are 4, 5, 10, 11,
    // 13 and 14, the same stages that restrict the order type in the gate test below.
    const struct {
        P positioning;
        const char* tag;
        bool camera;
    } expected[19] = {
        {P::NONE, nullptr, true},          {P::LEFT_MAN, "welcome", true},
        {P::LEFT_BARBARIAN, "argh", true}, {P::LEFT_MAN, "unitmeleeattack", true},
        {P::NONE, nullptr, false},         {P::NONE, nullptr, false},
        {P::LEFT_MAN, "startround", true}, {P::NONE, nullptr, true},
        {P::LEFT_MAN, "cityconquer", true}, {P::LEFT_MAN, "unitrangedattack", true},
        {P::NONE, nullptr, false},         {P::NONE, nullptr, false},
        {P::LEFT_MAN, "unitmeleeattackcity", true}, {P::NONE, nullptr, false},
        {P::NONE, nullptr, false},         {P::NONE, nullptr, true},
        {P::NONE, nullptr, true},          {P::NONE, nullptr, true},
        {P::LEFT_MAN, "nowmultiplayer", true},
    };
    for (size_t i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].positioning, expected[i].positioning) << i;
        EXPECT_EQ(stages[i].lang_storage_tag.has_value(), expected[i].tag != nullptr) << i;
        // Both sides are tested first, so a missing tag is reported by the check above and not
        // dereferenced here.
        if (expected[i].tag && stages[i].lang_storage_tag) {
            EXPECT_EQ(*stages[i].lang_storage_tag, expected[i].tag) << i;
        }
        EXPECT_EQ(stages[i].allowCamMovement, expected[i].camera) << i;
        EXPECT_TRUE(stages[i].finishTrigger) << i;
        EXPECT_FALSE(stages[i].onFinish) << i;
    }
    EXPECT_EQ(CTM::progressKey(0), "campaign_tutorial0_progress");
}

// Plays stages 0 to 6 the way a player would, without jumping, so that each transition, its panel
// and its progress write follow from the one before.
TEST_F(CampaignTutorial, TouchesAndOrdersLeadThroughTheFirstStagesWithTheirPanelsAndProgress) {
    ASSERT_TRUE(startLevel(0));
    EXPECT_TRUE(tutorial->inAnyTutorial());
    frame();  // the fight panel is up: stage 0 ends
    ASSERT_EQ(tutorial->activeTutorialStage, 1);
    EXPECT_TRUE(panelShown(P::LEFT_MAN));
    // Besides finding the man's clip, this drains the log, so the silence check in stage 2 hears
    // only what was played after this point.
    const std::vector<std::string> heard = clips();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "tutorialTalkMale"), heard.end()) << "the man's advisor sound";
    EXPECT_EQ(panelText(P::LEFT_MAN), text("tutorial-campaign0_welcome"));
    // The comparison above takes both sides from the same key and would also hold if the key had
    // no text and came back as itself. The fixed English word rules that out.
    EXPECT_EQ(text("tutorial-campaign0_welcome").rfind("Welcome", 0), 0u) << "the English text";

    touch();
    ASSERT_EQ(tutorial->activeTutorialStage, 2);
    // A touch before the least stage time does nothing.
    eng->input().touchDown(0, {10.f, 10.f});
    eng->step(0);
    eng->input().touchUp(0, {10.f, 10.f});
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorialStage, 2);
    EXPECT_TRUE(panelShown(P::LEFT_BARBARIAN));
    EXPECT_FALSE(panelShown(P::LEFT_MAN));
    for (const std::string& clip : clips()) EXPECT_EQ(clip.rfind("tutorialTalk", 0), std::string::npos) << "the barbarian is silent";
    EXPECT_EQ(panelText(P::LEFT_BARBARIAN), text("tutorial-campaign0_argh"));
    touch();
    ASSERT_EQ(tutorial->activeTutorialStage, 3);
    touch();
    ASSERT_EQ(tutorial->activeTutorialStage, 4);
    EXPECT_FALSE(panelShown(P::LEFT_MAN));
    EXPECT_FALSE(view->cameraController->isDirectInputAllowed()) << "stage 4 holds the camera";

    // Stage 4: only MOVE, and only a move onto entity 0 ends it.
    EXPECT_FALSE(tutorial->isCampaignCommandAllowed(order(CommandType::RANGEATTACK, 10, {10, 15}, {}, {11, 12})));
    EXPECT_EQ(warningText(), text("campaign-use-move-command-warning"));
    EXPECT_NE(warningText(), "campaign-use-move-command-warning") << "the key has its text";
    // The gate looks at the order type and not at the path: this move is allowed although it is
    // too short to end the stage. Judging the path is left to the stage's trigger.
    EXPECT_TRUE(tutorial->isCampaignCommandAllowed(order(CommandType::MOVE, 6, {12, 10}, {{11, 11}})));
    give(order(CommandType::MOVE, 6, {12, 10}, {{11, 11}}));
    frame();
    EXPECT_EQ(tutorial->activeTutorialStage, 4) << "a move that stops short of entity 0";
    // One tile more than before: from (12,10) over (11,11) to (11,12), which is where the move
    // reaches entity 0.
    give(order(CommandType::MOVE, 6, {12, 10}, {{11, 11}, {11, 12}}));
    frame();
    ASSERT_EQ(tutorial->activeTutorialStage, 5);
    // Stage 5 ends on a move of unit 5, while unit 6 still holds its order from stage 4.
    give(order(CommandType::MOVE, 5, {13, 10}, {{12, 11}, {12, 12}}));
    frame();
    ASSERT_EQ(tutorial->activeTutorialStage, 6);
    EXPECT_TRUE(panelShown(P::LEFT_MAN));
    EXPECT_TRUE(view->cameraController->isDirectInputAllowed());
    EXPECT_TRUE(CS::S->buttonNavigator->isNavigating());
    EXPECT_EQ(CS::S->buttonNavigator->currentTarget(), view->fightMode->sendRoundButton);

    // Progress holds the number of the last finished stage. Stages 0 to 5 are done, which gives a
    // value of 5 but six step events.
    EXPECT_EQ(SettingsManager::readGlobalRemoteSetting("campaign_tutorial0_progress"), 5);
    EXPECT_EQ(eventsNamed("campaign_tutorial_step-done"), 6u);
    EXPECT_EQ(doubles->doubles().analytics.events().back(),
              (platform::FakeAnalytics::Event{"campaign_tutorial_step-done",
                                              {{"tutorialId", int64_t{0}}, {"stage", int64_t{5}}}}));
    // A stored progress above the stage stays.
    SettingsManager::writeGlobalRemoteSetting("campaign_tutorial0_progress", 17);
    // Finishing stage 1 again would store 1. Since 17 is higher it must survive, so replaying
    // early stages never lowers the progress.
    jumpTo(1);
    touch();
    EXPECT_EQ(SettingsManager::readGlobalRemoteSetting("campaign_tutorial0_progress"), 17);
}

// Asks the gate about one move and one shot in each listed stage. The two orders stay the same
// throughout, so a different answer can only come from the stage.
TEST_F(CampaignTutorial, OrderStagesAllowOnlyTheirTypeAndWarnWithItsText) {
    ASSERT_TRUE(startLevel(0));
    const UnitCommand shot = order(CommandType::RANGEATTACK, 11, {12, 14}, {}, {10, 13});
    const UnitCommand walk = order(CommandType::MOVE, 5, {13, 10}, {{12, 11}});
    const struct {
        int32_t stage;
        bool moveAllowed, shotAllowed;
        const char* warning;
    } cases[] = {
        {4, true, false, "campaign-use-move-command-warning"},
        {5, true, false, "campaign-use-move-command-warning"},
        {10, false, true, "campaign-use-rangeattack-command-warning"},
        {11, false, true, "campaign-use-rangeattack-command-warning"},
        {13, true, false, "campaign-use-move-command-warning"},
        {14, true, false, "campaign-use-move-command-warning"},
        {12, true, true, nullptr},  // a touch stage allows any order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        jumpTo(c.stage);
        ASSERT_EQ(tutorial->activeTutorialStage, c.stage);
        // The toast outlives a case. Without hiding it, the warning of the previous stage would be
        // read again, and stage 12, which expects none, would fail.
        if (engine::GameObject* toast = g->toastManager->messageWarning.get()) toast->setActive(false);
        EXPECT_EQ(tutorial->isCampaignCommandAllowed(walk), c.moveAllowed);
        EXPECT_EQ(tutorial->isCampaignCommandAllowed(shot), c.shotAllowed);
        EXPECT_EQ(warningText(), c.warning ? text(c.warning) : "");
    }
}

// An order left over from before must not end a ranged stage at once. Starting stage 10 clears
// unit 10's command, and the identical order counts only when given again afterwards.
TEST_F(CampaignTutorial, RangedStagesWaitForAFreshOrder) {
    ASSERT_TRUE(startLevel(0));
    give(order(CommandType::RANGEATTACK, 10, {10, 15}, {}, {10, 13}));
    jumpTo(10);
    EXPECT_FALSE(unit(10).command) << "the stage waits for a fresh order";
    frame();
    EXPECT_EQ(tutorial->activeTutorialStage, 10);
    give(order(CommandType::RANGEATTACK, 10, {10, 15}, {}, {10, 13}));
    frame();
    ASSERT_EQ(tutorial->activeTutorialStage, 11);
    EXPECT_FALSE(view->cameraController->isDirectInputAllowed());
}

// Stage 18 is the last of the 19, so its touch closes the whole tutorial. The extra frames show
// that DONE is kept and the finish event is sent once, although the level is still open.
TEST_F(CampaignTutorial, TheLastStagesEndTheTutorialOnce) {
    ASSERT_TRUE(startLevel(0));
    jumpTo(18);
    EXPECT_TRUE(panelShown(P::LEFT_MAN));
    EXPECT_EQ(panelText(P::LEFT_MAN), text("tutorial-campaign0_nowmultiplayer"));
    touch();
    EXPECT_EQ(tutorial->activeTutorial, CTM::DONE);
    EXPECT_FALSE(tutorial->inAnyTutorial());
    EXPECT_FALSE(panelShown(P::LEFT_MAN));
    EXPECT_EQ(eventsNamed("campaign_tutorial_finish"), 1u);
    EXPECT_EQ(SettingsManager::readGlobalRemoteSetting("campaign_tutorial0_progress"), 18);
    frame();
    frame();
    EXPECT_EQ(tutorial->activeTutorial, CTM::DONE) << "a done tutorial is not restarted";
    EXPECT_EQ(eventsNamed("campaign_tutorial_finish"), 1u);
    // With the tutorial done, the gate no longer restricts order types.
    EXPECT_TRUE(tutorial->isCampaignCommandAllowed(order(CommandType::RANGEATTACK, 11, {12, 14}, {}, {10, 13})));
}

// The script is chosen by how many fight rounds exist, and overwrites whatever the player drew for
// the scripted units in level 0.
TEST_F(CampaignTutorial, TheScriptReplacesLevel0sOrdersByTheRoundCount) {
    ASSERT_TRUE(startLevel(0));
    // Deliberately off the script, so the check on unit 5 proves a replacement and not just an
    // untouched order.
    give(order(CommandType::MOVE, 5, {13, 10}, {{13, 11}}));
    tutorial->ensureCampaignCommandCorrect();
    EXPECT_EQ(*unit(5).command, order(CommandType::MOVE, 5, {13, 10}, {{12, 11}, {12, 12}}));
    EXPECT_EQ(*unit(6).command, order(CommandType::MOVE, 6, {12, 10}, {{11, 11}, {11, 12}}));
    EXPECT_EQ(*unit(8).command, order(CommandType::MOVE, 8, {11, 9}, {{11, 10}, {10, 11}, {10, 12}, {10, 13}}));
    EXPECT_EQ(*unit(10).command, order(CommandType::RANGEATTACK, 10, {10, 15}, {}, {10, 13}));
    EXPECT_EQ(*unit(11).command, order(CommandType::RANGEATTACK, 11, {12, 14}, {}, {12, 12}));

    // Only units 5 and 8 differ between the two counts. Each start lies on the unit's previous
    // path: unit 5 starts at (12,12), where its first path ended, and then at (11,13), the first
    // tile of its second.
    const struct {
        size_t rounds;
        UnitCommand five, eight;
    } cases[] = {
        {2, order(CommandType::MOVE, 5, {12, 12}, {{11, 13}, {10, 13}}),
         order(CommandType::MOVE, 8, {10, 11}, {{10, 12}, {10, 13}})},
        {3, order(CommandType::MOVE, 5, {11, 13}, {{10, 13}}), order(CommandType::MOVE, 8, {10, 12}, {{10, 13}})},
    };
    // The list is only ever padded, with copies of its last round, so the cases must be in rising
    // order of rounds. The copied content does not matter to the expected orders.
    for (const auto& c : cases) {
        while (view->fightManager->fightRounds.size() < c.rounds)
            view->fightManager->fightRounds.push_back(view->fightManager->fightRounds.back());
        tutorial->ensureCampaignCommandCorrect();
        EXPECT_EQ(*unit(5).command, c.five) << c.rounds;
        EXPECT_EQ(*unit(6).command, order(CommandType::MOVE, 6, {11, 12}, {{10, 13}})) << c.rounds;
        EXPECT_EQ(*unit(8).command, c.eight) << c.rounds;
        EXPECT_EQ(*unit(11).command, order(CommandType::RANGEATTACK, 11, {12, 14}, {}, {10, 13})) << c.rounds;
    }

    // A scripted unit missing: reported, the orders before it stay replaced.
    view->fightManager->fightRounds.resize(1);
    // Aimed at (11,12), where the script would aim at (12,12), so a replacement would show. Unit
    // 10 comes between 5 and 11 in the script: its absence stops the run after unit 5 was replaced
    // and before unit 11 is reached.
    give(order(CommandType::RANGEATTACK, 11, {12, 14}, {}, {11, 12}));
    view->fightManager->realtimeUnits.remove(10);
    const size_t before = reports().size();
    tutorial->ensureCampaignCommandCorrect();
    EXPECT_EQ(reports().size(), before + 1);
    EXPECT_EQ(*unit(5).command, order(CommandType::MOVE, 5, {13, 10}, {{12, 11}, {12, 12}}));
    EXPECT_EQ(*unit(11).command, order(CommandType::RANGEATTACK, 11, {12, 14}, {}, {11, 12})) << "after the gap";

    // Any other level: the player's orders go out as drawn.
    view->currentLevelId = 1;
    // The same off-script path that level 0 replaced at the start of this test; here it has to
    // survive unchanged.
    give(order(CommandType::MOVE, 5, {13, 10}, {{13, 11}}));
    tutorial->ensureCampaignCommandCorrect();
    EXPECT_EQ(*unit(5).command, order(CommandType::MOVE, 5, {13, 10}, {{13, 11}}));
}

// An exception in a stage's trigger or start action must block the tutorial, report once and free
// the player, and only enabling the scene object again may restart it.
TEST_F(CampaignTutorial, FailingActionsAndTriggersHoldTheTutorialUntilItIsEnabledAgain) {
    ASSERT_TRUE(startLevel(0));
    frame();
    touch();
    touch();
    ASSERT_EQ(tutorial->activeTutorialStage, 3);
    // Stage 4's trigger reads unit 6's order: without the unit the trigger throws.
    view->fightManager->realtimeUnits.remove(6);
    const size_t before = reports().size();
    touch();  // stage 4 starts: its hint needs only the unit's entity
    ASSERT_EQ(tutorial->activeTutorialStage, 4);
    frame();
    EXPECT_EQ(tutorial->activeTutorialStage, CTM::BLOCKED_STAGE);
    EXPECT_FALSE(tutorial->inAnyTutorial());
    ASSERT_GT(reports().size(), before);
    EXPECT_EQ(reports().back().message.rfind("error in tutorial trigger 0 4 ", 0), 0u) << reports().back().message;
    // Stage 4 had locked the camera. Blocking has to release it, or the player would be stuck in a
    // stage that can no longer end.
    EXPECT_TRUE(view->cameraController->isDirectInputAllowed());
    frame();
    EXPECT_EQ(tutorial->activeTutorialStage, CTM::BLOCKED_STAGE) << "not restarted by the frame step";
    // Still one report after two frames: a blocked stage does not run its failing trigger again.
    EXPECT_EQ(reports().size(), before + 1);

    // A start action that throws: stage 10 clears the order of a unit that is gone.
    view->fightManager->realtimeUnits.remove(10);
    // Toggling the scene object resets the manager to IDLE with stage -1; the next frame then
    // starts stage 0, which does not need the removed units.
    CS::S->gameObject().setActive(false);
    CS::S->gameObject().setActive(true);
    EXPECT_EQ(tutorial->activeTutorial, CTM::IDLE);
    EXPECT_EQ(tutorial->activeTutorialStage, -1);
    eng->step(0);
    EXPECT_EQ(tutorial->activeTutorialStage, 0) << "enabling restarts the level's tutorial";
    jumpTo(10);
    EXPECT_EQ(tutorial->activeTutorialStage, CTM::BLOCKED_STAGE) << "unit 10 is gone from the units";
    // The message says "start" where the earlier one said "trigger", followed by the tutorial and
    // the stage, so a report shows which half of the stage failed.
    EXPECT_EQ(reports().back().message.rfind("error in tutorial start 0 10 ", 0), 0u) << reports().back().message;
}

// Checks the layout of three panel stages with the button pointer shown at the same time, at two
// 16:9 sizes and one 20:9 size.
TEST_F(CampaignTutorial, AdvisorPanelsAndThePointerFitEachScreen) {
    ASSERT_TRUE(startLevel(0));
    const std::pair<int32_t, P> shown[] = {{1, P::LEFT_MAN}, {2, P::LEFT_BARBARIAN}, {12, P::LEFT_MAN}};
    for (const auto& [stage, panel] : shown) {
        jumpTo(stage);
        ASSERT_TRUE(panelShown(panel)) << stage;
        // Called for its waiting, not its result: the panel has to hold its whole text before the
        // layout is measured.
        panelText(panel);
        CS::S->buttonNavigator->startNavigation({view->fightMode->sendRoundButton});
        eng->step(1.f / 60.f);
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{1600, 900}, std::pair{2400, 1080}}) {
            SCOPED_TRACE(std::to_string(stage) + " at " + std::to_string(w) + "x" + std::to_string(h));
            std::vector<engine::LayoutCheck::Finding> findings;
            // The check covers the whole engine, so findings outside the tutorial and campaign
            // canvases are dropped here.
            for (auto& f : engine::LayoutCheck::run(*eng, w, h))
                if (f.path.starts_with("CampaignTutorialCanvas") || f.path.starts_with("CampaignCanvas"))
                    findings.push_back(f);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    }
}

// Level 1 has no entry in the tutorial table, so frames pass without starting anything: no panel
// opens, and both order types go through without a warning.
TEST_F(CampaignTutorial, AnyOtherLevelLeavesItIdleWithEveryGateOpen) {
    ASSERT_TRUE(startLevel(1));
    frame();
    frame();
    EXPECT_EQ(tutorial->activeTutorial, CTM::IDLE);
    EXPECT_FALSE(tutorial->inAnyTutorial());
    for (int32_t p = 0; p < AdvisorOutput::MAX_PANELS; ++p)
        EXPECT_FALSE(tutorial->advisor.tutorialParents.at(static_cast<size_t>(p))->activeSelf()) << p;
    EXPECT_TRUE(tutorial->isCampaignCommandAllowed(order(CommandType::RANGEATTACK, 1, {1, 1}, {}, {2, 2})));
    EXPECT_TRUE(tutorial->isCampaignCommandAllowed(order(CommandType::MOVE, 1, {1, 1}, {{2, 1}})));
    EXPECT_EQ(warningText(), "");
}

}  // namespace
