/*
 * Plays the campaign scene against the local campaign and main servers, from the entry through the
 * menu, unit placement and rounds to the outcome. CampaignLevel signs in an account and loads the
 * scene; CampaignEntry reloads it with other stars, and CampaignFight adds helpers that place
 * units, give orders and send rounds. A request is answered in real time and its replay then runs
 * on engine steps, so tests wait for the answer first and step the replay to its end after it. A
 * level that cannot be started or a refused round ends in the server selection scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignAufblende.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignMenu.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "campaign/CampaignView.h"
#include "campaign/CampaignViewInputController.h"
#include "campaign/FlagPackCampaignOpeningWindow.h"
#include "campaign/LevelObject.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshFilter.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "map/views/CameraController.h"
#include "scenes/CampaignScene.h"
#include "support/LocalServerFixture.h"
#include "testserver/LocalServers.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The campaign scene against the local campaign server, signed in with an account whose stars
// unlock levels 0 and 1.
class CampaignLevel : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        servers->serveAccountsAndWorlds(eng->nowMs());
        me = servers->accounts()->addAccount("Campaigner");
        // Two stars in all: enough for level 1, too few for level 2.
        servers->accounts()->patchRecord(me, {{"campaignProgress", {1, 1, 0, 0, 0}}});
        token = servers->accounts()->issueToken(me);
        engine::GameObject& keep = g->gameObject();
        g->prefabStorage = PrefabStorage::build(keep);
        g->uiStorage = UiStorage::build(keep);
        g->toastManager = ToastManager::build(keep);
        g->confirmPopUp = ConfirmPopUp::build(keep);
        g->globalMeManager = keep.addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(me);
        // The record the login would have fetched: the scene's entry reads the stars from it.
        g->globalMeManager->setGlobalMe(
            *GlobalMeManager::GlobalMe::fromJson(*servers->accounts()->record(me)));
        engine::GameObject* languages = eng->createObject("Languages");
        // The object stays inactive until its languages are assigned, so the storage does not
        // start up without them. It is kept across scene loads because several tests load the
        // campaign scene again.
        languages->setActive(false);
        g->languageStorage = languages->addComponent<LanguageStorage>();
        g->languageStorage->languages =
            LanguageStorage::shippedLanguages(std::filesystem::path(SOURCE_DIR) / "data" / "lang");
        languages->setActive(true);
        eng->dontDestroyOnLoad(languages);
        net->setMainServerAuth(token);
        GameServerInstance campaign;
        campaign.ip = "127.0.0.1";
        campaign.port = servers->campaignServer().port();
        net->setGameServer(campaign, token);
        std::string error;
        ASSERT_TRUE(ConfigManager::initWorldConfig(testserver::CampaignRoutes::campaignDocument(), -1, &error))
            << error;
        // An empty scene is enough here: tests read just its name to see that the campaign was
        // left.
        eng->registerScene("ServerSelectScene", [](engine::Engine&) {});
        eng->registerScene("CampaignScene", [](engine::Engine& e) { CampaignScene::build(e); });
        // The load takes effect in the step that follows, which is why CS::S is read after it.
        eng->loadScene("CampaignScene");
        eng->step(0);
        ASSERT_TRUE(CS::S);
        view = CS::S->campaignView;
    }

    // The level id is set before enterView, which requests that level from the server; the answer
    // comes later.
    void start(int32_t level) {
        view->setLevelId(level);
        view->enterView();
    }
    // The level's map is built and its opening replay ended.
    testing::AssertionResult started() {
        // First the server's answer in real time, then up to 400 steps of 0.1 s, 40 s of game
        // time, for the tour or replay. The limit turns an animation that does not end into a
        // failure instead of a hang.
        auto built = waitFor("the level's map", [&] { return view->levelDetails.has_value(); });
        if (!built) return built;
        for (int i = 0; i < 400 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
        if (view->fightManager->isInAnimation()) return testing::AssertionFailure() << "the replay still runs";
        return testing::AssertionSuccess();
    }

    int64_t me = 0;
    std::string token;
    // Belongs to the loaded scene: a test that loads CampaignScene again has to read it anew from
    // CS::S.
    CampaignView* view = nullptr;
};

TEST_F(CampaignLevel, ALevelWithSpawnPlacesOpensOnThePlacementPanel) {
    start(1);
    // Checked before any waiting, while the answer is still on its way.
    EXPECT_TRUE(view->mapDownloadCover->gameObject().activeSelf()) << "the cover while the level loads";
    EXPECT_FALSE(view->cameraController->isDirectInputAllowed());
    ASSERT_TRUE(waitFor("the level's map", [&] { return view->levelDetails.has_value(); }));
    EXPECT_TRUE(view->mapDownloadCover->getTrigger("Close"));
    EXPECT_EQ(view->levelDetails->tiles.size(), 400u);
    // The camera tour counts as an animation, so the placement panel is not tested until started()
    // has run it out.
    EXPECT_TRUE(view->fightManager->isInAnimation()) << "the tour";
    for (auto* holder : view->terrains) ASSERT_TRUE(holder && holder->getComponent<engine::MeshFilter>()->mesh);
    EXPECT_GT(view->mapAssetParent->childCount(), 0);
    EXPECT_TRUE(view->infoWindowButton->gameObject().activeSelf()) << "level 1 has mission info";
    ASSERT_TRUE(started());
    EXPECT_FALSE(view->mapDownloadCover->gameObject().activeSelf()) << "the cover faded and hid";
    EXPECT_TRUE(view->isInUnitPlaceMode());
    EXPECT_TRUE(view->unitPlaceMode->animator->getTrigger("show"));
    EXPECT_TRUE(view->fightManager->realtimeUnits.size() == 0) << "level 1's army is still to be placed";
}

TEST_F(CampaignLevel, AWonRoundFetchesTheAccountOnceAndALeaveClearsTheLevel) {
    start(0);
    ASSERT_TRUE(started());
    EXPECT_FALSE(view->infoWindowButton->gameObject().activeSelf()) << "no mission text, no button";
    EXPECT_TRUE(view->isInFightMode()) << "level 0 has no placement";
    EXPECT_EQ(view->fightManager->realtimeUnits.size(), 5u);
    // A round of each end; only the won one asks for the account.
    const json level = *testserver::CampaignRoutes::levelFile(0);
    // The won round comes last. Since the request count is still 1 at the end, the running and the
    // lost round asked for nothing.
    for (int status : {0, 2, 1}) {
        json round = level["Item2"];
        round["fightStatus"] = status;
        // 0 is the owner the level file gives the player's units; my id takes its place so that
        // the round counts them as mine.
        for (json& e : round["activity"]["entityticks"][0])
            if (e["o"] == 0) e["o"] = me;
        view->addCampaignRound(*CampaignView::readRoundAnswer(WebanswerSmall("roundCampaignLevel", round.dump(), 200)));
        // Each replay runs out before the next round is handed over.
        for (int i = 0; i < 100 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
    }
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "getUserInformation", 1));
    EXPECT_EQ(servers->mainServer().requestCount("getUserInformation"), 1u);

    // The tutorial only warns; otherwise the confirmed leave clears everything of the level.
    CampaignTutorialManager* tutorial = CS::S->tutorialManager;
    // With a tutorial running the button opens no confirmation; DONE lifts that.
    tutorial->activeTutorial = 0;
    view->leaveCampaignButtonPressed();
    EXPECT_FALSE(g->confirmPopUp->isOpen());
    tutorial->activeTutorial = CampaignTutorialManager::DONE;
    view->leaveCampaignButtonPressed();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
    // Answers the confirmation with yes. The frame after it lets removed objects drop out of their
    // parents before the children are counted.
    g->confirmPopUp->onFinish(true);
    eng->step(0);
    EXPECT_EQ(view->getLevelId(), -1);
    EXPECT_EQ(view->mapAssetParent->childCount(), 0);
    EXPECT_EQ(view->cityBorderParent->childCount(), 0);
    EXPECT_EQ(view->playerEntityParent->childCount(), 0);
    EXPECT_TRUE(std::all_of(view->humidityBits.begin(), view->humidityBits.end(), [](uint32_t w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(view->visionBits.begin(), view->visionBits.end(), [](uint32_t w) { return w == 0; }));
    EXPECT_TRUE(CS::S->campaignMenu->gameObject().activeSelf());
    EXPECT_FALSE(view->gameObject().activeSelf());
}

TEST_F(CampaignLevel, RefusedStartsLeaveForTheServerSelection) {
    struct Case {
        const char* what;
        int32_t level;
        bool badToken;
        const char* answer200 = nullptr;  // a scripted 200 that is not a level
    };
    // Two stars do not open level 3, and level 9 does not exist. The last two are answered with
    // status 200 but hold no usable level, so the status alone must not count as success.
    const Case cases[] = {{"locked level", 3, false},
                          {"unknown level", 9, false},
                          {"no valid token", 0, true},
                          {"200 without a round", 0, false, R"({"Item1":{"tiles":{}},"Item2":{"round":0}})"},
                          {"200 of another form", 0, false, "[1,2]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameServerInstance campaign;
        campaign.ip = "127.0.0.1";
        campaign.port = servers->campaignServer().port();
        // From the second case on, the previous one has left the scene. It is loaded again with
        // the valid token, since the entry's own rules request would fail with the bad one before
        // the level is asked for.
        if (eng->activeSceneName() != "CampaignScene") {
            // The scene's entry loads the rules with the account's token first.
            net->setGameServer(campaign, token);
            eng->loadScene("CampaignScene");
            eng->step(0);
            view = CS::S->campaignView;
            ASSERT_TRUE(waitFor("the entry", [&] { return CS::S->campaignMenu->gameObject().activeSelf(); }));
        }
        net->setGameServer(campaign, c.badToken ? std::optional<std::string>("not-a-token") : token);
        // count(1) limits the script to one request, so the next case gets the normal route again.
        if (c.answer200)
            servers->campaignServer().script("v1/startCampaignLevel",
                                             testserver::RouteScript::answer(200, c.answer200).count(1));
        start(c.level);
        ASSERT_TRUE(waitFor("the server selection", [&] { return eng->activeSceneName() == "ServerSelectScene"; }));
        // After the change of scene CS::S may be empty, so it is checked before it is read.
        EXPECT_FALSE(view && CS::S && CS::S->campaignView->levelDetails);
    }
}

TEST_F(CampaignLevel, AStartAnsweredAfterTheLeaveIsDropped) {
    // The slow answer makes sure that the leave comes first. leaveView sets the level id to -1,
    // and the answer for level 1 no longer matches it.
    servers->campaignServer().script("v1/startCampaignLevel", testserver::RouteScript::slow(300).count(1));
    start(1);
    view->leaveView();
    ASSERT_TRUE(waitForAnswers(servers->campaignServer(), "v1/startCampaignLevel", 1));
    EXPECT_FALSE(view->levelDetails) << "the answer read level -1";
    EXPECT_EQ(view->mapAssetParent->childCount(), 0);
    EXPECT_EQ(eng->activeSceneName(), "CampaignScene");
    // A round handed over after the leave is dropped too.
    const json level = *testserver::CampaignRoutes::levelFile(1);
    view->addCampaignRound(*CampaignView::readRoundAnswer(WebanswerSmall("roundCampaignLevel", level["Item2"].dump(), 200)));
    EXPECT_EQ(view->fightManager->getRoundCount(), 0);
}

// The scene's entry, with the stars the record holds when the scene loads.
class CampaignEntry : public CampaignLevel {
protected:
    // The server's record and the client's copy get the same stars before the scene loads: the
    // entry decides from the client's copy, and a later refetch must not bring other stars back.
    void enterWith(const json& stars) {
        servers->accounts()->patchRecord(me, {{"campaignProgress", stars}});
        g->globalMeManager->setGlobalMe(
            *GlobalMeManager::GlobalMe::fromJson(*servers->accounts()->record(me)));
        eng->loadScene("CampaignScene");
        eng->step(0);
        view = CS::S->campaignView;
    }
    // Until the entry cover is gone or the scene left.
    testing::AssertionResult entered() {
        // The condition itself steps 0.1 s, because the cover fades on game time while the rules
        // arrive in real time. The scene name is tested first, so CS::S is not touched once the
        // campaign scene is gone.
        return waitFor("the entry", [&] {
            eng->step(0.1f);
            return eng->activeSceneName() != "CampaignScene" ||
                   !CS::S->campaignAufblende->gameObject().activeSelf();
        });
    }
};

// No star at all means the first level was never won, so the entry skips the menu and starts it.
TEST_F(CampaignEntry, ANewPlayerGoesStraightIntoLevelZero) {
    enterWith({0, 0, 0, 0, 0});
    ASSERT_TRUE(entered());
    EXPECT_EQ(view->getLevelId(), 0);
    EXPECT_TRUE(view->gameObject().activeSelf());
    EXPECT_FALSE(CS::S->fullScreenMenuParent->activeSelf()) << "no menu";
    EXPECT_FALSE(CS::S->campaignMenu->gameObject().activeSelf());
    ASSERT_TRUE(waitFor("level 0's map", [&] { return view->levelDetails.has_value(); }));
}

TEST_F(CampaignEntry, APlayerWithStarsSeesTheMenuOnTheFurthestLevel) {
    enterWith({1, 1, 0, 0, 0});  // level 1 needs 2 stars in all, level 2 three
    EXPECT_TRUE(CS::S->campaignAufblende->gameObject().activeSelf()) << "the cover while the rules load";
    ASSERT_TRUE(waitFor("the menu", [&] { return CS::S->campaignMenu->gameObject().activeSelf(); }));
    // The trigger is set when the rules are in, while the cover is still fading; entered() then
    // waits until it is gone.
    EXPECT_TRUE(CS::S->campaignAufblende->animator->getTrigger("Close"));
    ASSERT_TRUE(entered());
    // Two stars in all open level 1 and fall short of the three for level 2, so 1 is the furthest.
    EXPECT_EQ(CS::S->campaignMenu->levelFrame->getSelected<LevelObject>()->getIndex(), 1);
    EXPECT_EQ(view->getLevelId(), -1) << "no level started";
    EXPECT_EQ(eng->activeSceneName(), "CampaignScene");
}

TEST_F(CampaignEntry, UnusableRulesLeaveForTheServerSelection) {
    struct Case {
        const char* what;
        testserver::RouteScript script;
    };
    const Case cases[] = {
        {"500", testserver::RouteScript::answer(500, "down")},
        {"no campaignLevels", testserver::RouteScript::answer(200, R"({"general": {}})")},
        {"not an object", testserver::RouteScript::answer(200, "[1]")},
    };
    // The entry of the scene the fixture loaded has its answer first.
    ASSERT_TRUE(waitForAnswers(servers->campaignServer(), "getConfigFile", 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so a copy is limited to one answer, which this case's entry uses
        // up.
        testserver::RouteScript once = c.script;
        once.times = 1;
        servers->campaignServer().script("getConfigFile", once);
        enterWith({1, 1, 0, 0, 0});
        ASSERT_TRUE(entered());
        EXPECT_EQ(eng->activeSceneName(), "ServerSelectScene");
    }
}

// From the menu to the outcome of level 1 and back, against the campaign server with a round that wins.
TEST_F(CampaignEntry, ALevelPlayedFromTheMenuToItsChests) {
    servers->accounts()->patchRecord(me, {{"diamonds", 50}});
    // Each round sent in this test is answered with the level's opening round, marked as won with
    // three stars; the orders in the request play no part.
    servers->campaignRoutes()->setSimulateRound([](const testserver::CampaignRoutes::RoundRequest& r) {
        json round = (*testserver::CampaignRoutes::levelFile(r.levelId))["Item2"];
        round["round"] = 1;
        round["fightStatus"] = 1;
        round["earnedStars"] = 3;
        return testserver::Reply{200, round.dump()};
    });
    enterWith({3, 0, 0, 0, 0});
    ASSERT_TRUE(entered());
    CampaignMenu* menu = CS::S->campaignMenu;
    // The three stars lie on level 0, and level 1, still without stars, is the one preselected.
    ASSERT_EQ(menu->levelFrame->getSelected<LevelObject>()->getIndex(), 1);
    menu->showLevelRules(true);
    ASSERT_TRUE(menu->startButton->button()->interactable);
    menu->startButton->button()->click();
    EXPECT_FALSE(menu->gameObject().activeSelf());
    EXPECT_EQ(view->getLevelId(), 1);
    ASSERT_TRUE(started());

    // Sent through the view's own request, with an empty list of orders. readRoundAnswer gives
    // nothing for an unusable answer, which is then not handed on.
    view->requestWithCallbackOnMe(
        false, "roundCampaignLevel",
        [this](const WebanswerSmall& a) {
            if (auto round = CampaignView::readRoundAnswer(a)) view->addCampaignRound(std::move(*round));
        },
        "[]");
    CampaignFinishedUI* outcome = view->campaignFinishedUI;
    // The condition has to step the engine: the outcome opens after the round's replay, which
    // moves on game time.
    ASSERT_TRUE(waitFor("the outcome", [&] {
        eng->step(0.1f);
        return outcome->gameObject().activeSelf();
    }));
    EXPECT_TRUE(outcome->victoryBanner->activeSelf());
    ASSERT_TRUE(outcome->lastRound && outcome->lastRound->earnedLoot);
    EXPECT_EQ(outcome->lastRound->earnedLoot->size(), 3u);
    // The win makes the client fetch its record again. The size is checked first because index 1
    // must exist before it is read.
    ASSERT_TRUE(waitFor("the refetched record", [&] {
        return g->globalMeManager->globalMe->campaignProgress.size() > 1 &&
               g->globalMeManager->globalMe->campaignProgress[1] == 3;
    }));

    outcome->closeCampaignView();
    eng->step(0);
    EXPECT_TRUE(menu->gameObject().activeSelf());
    EXPECT_EQ(view->getLevelId(), -1);
    LevelObject* second = menu->levelSelectors.at(1);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(second->starsParent->child(k)->activeSelf()) << "star " << k;
    FlagPackCampaignOpeningWindow* chests = CS::S->flagPackOpeningWindow;
    ASSERT_TRUE(chests->gameObject().activeSelf());
    // One won level, with one loot entry for each of its three stars.
    ASSERT_EQ(chests->lootList.size(), 1u);
    EXPECT_EQ(chests->lootList.front().second.size(), 3u);
    EXPECT_FALSE(chests->returnToServerSelectScene);
    // 50 diamonds at the start plus 45 from the chests.
    EXPECT_EQ((*servers->accounts()->record(me))["diamonds"], 95)
        << "10 + 15 + 20 gems on the main server's record";
}

}  // namespace

namespace {

// ---- placing the army of level 1 and fighting its rounds against the level server

class CampaignFight : public CampaignLevel {
protected:
    CampaignUnitPlaceUI* place() const { return view->unitPlaceMode; }
    CampaignFightUI* fight() const { return view->fightMode; }
    CampaignViewInputController* input() const {
        // The view holds the controller by its base type; in the campaign scene it is this class,
        // so the cast holds.
        return static_cast<CampaignViewInputController*>(view->inputController);
    }
    engine::GameObject* row(int index) const {
        return place()->placedUnitsFrame->gameObject().find("Row" + std::to_string(index));
    }
    void select(int index) const {
        place()->placedUnitsFrame->selectThis(row(index)->getComponent<IndexedSelectableElement>());
    }
    // True means the tap was used up, whether or not it placed a unit.
    bool tap(const char* hex) const { return input()->tapIntercept(*Int2D::tryParse(hex), {}, {}); }
    // A row shows one mark per unit still to place, filled from the right: two left is {false,
    // true, true}.
    std::vector<bool> marks(int index) const {
        std::vector<bool> out;
        for (int k = 0; k < 3; ++k)
            out.push_back(row(index)->find("Marks/Mark" + std::to_string(k))->activeSelf());
        return out;
    }
    int activeMarkers() const {
        int n = 0;
        // get() gives null for a marker that no longer exists, so those are skipped.
        for (const auto& m : place()->placableTileMarkers)
            n += m.marker.get() && m.marker.get()->activeSelf();
        return n;
    }
    // Gives an empty text when no warning is showing. An earlier message can still be up, so a
    // test that expects the same text twice must hide it in between.
    std::string warning() const {
        if (!g->toastManager->messageWarning->activeSelf()) return "";
        return g->toastManager->messageWarning->child(0)->getComponent<SmartText>()->label()->text;
    }
    std::string text(const char* key) const { return g->languageStorage->getText(key); }
    // The replay of the round last handed over has ended.
    testing::AssertionResult replayed() {
        for (int i = 0; i < 1000 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
        if (view->fightManager->isInAnimation())
            return testing::AssertionFailure() << "the replay still runs";
        return testing::AssertionSuccess();
    }
    // Level 1 on the placement panel with the spearman on 7-5 (beside the horseman) and the warlord
    // on 11-5 placed and sent, its placement replayed: the fight panel is open.
    testing::AssertionResult placedAndFighting() {
        // The round count is 1 after the start, for the opening round, and 2 once the placement is
        // answered. Row 0 holds the spearmen and row 2 the warlord.
        start(1);
        if (auto r = started(); !r) return r;
        select(0);
        tap("7-5");
        select(2);
        tap("11-5");
        place()->confirmUnitPlacement();
        if (auto r =
                waitFor("the placement's round", [&] { return view->fightManager->getRoundCount() == 2; });
            !r)
            return r;
        if (auto r = replayed(); !r) return r;
        if (!view->isInFightMode()) return testing::AssertionFailure() << "no fight panel";
        return testing::AssertionSuccess();
    }
    // realtimeUnits holds my units alone, so the type is enough and enemies are not found. The
    // first match is returned, or null when no such unit is left.
    PlayerEntity* mine(PlayerEntityType type) const {
        for (const auto& [id, unit] : view->fightManager->realtimeUnits)
            if (unit.t == type) return view->fightManager->getById<PlayerEntity>(id);
        return nullptr;
    }
    // Sends the kept orders and waits for the round's replay to end.
    testing::AssertionResult sendRound() {
        // Taken before sending: the answer adds exactly one round to this count.
        const int32_t before = view->fightManager->getRoundCount();
        fight()->confirmUnitCommands();
        if (auto r = waitFor("the round", [&] { return view->fightManager->getRoundCount() == before + 1; });
            !r)
            return r;
        return replayed();
    }
    // My order for the selected unit, as the planning hands it over.
    void order(PlayerEntity& unit, UnitCommand::CommandType type, std::vector<Int2D> path,
               Int2D destination = {}) {
        // The order goes to the selected unit: the command carries neither id nor startpoint here,
        // and the controller fills them in from the selection.
        input()->selectEntities({&unit}, -1);
        UnitCommand c;
        c.commandType = type;
        c.destination = destination;
        if (type == UnitCommand::CommandType::MOVE) c.moveTo = std::move(path);
        input()->confirmNewUnitCommand(c);
    }
};

TEST_F(CampaignFight, PlacingFollowsTheRowsTheTotalAndTheTerrain) {
    start(1);
    ASSERT_TRUE(started());
    ASSERT_TRUE(view->isInUnitPlaceMode());
    // Rows: SPEARMAN x 2, TRANSPORTSHIP x 1, WARLORD x 1; three units in all.
    EXPECT_EQ(marks(0), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(activeMarkers(), 0) << "no row selected";
    EXPECT_TRUE(tap("7-5")) << "a tap while placing is used up";
    EXPECT_TRUE(place()->placedUnits.empty());
    select(0);
    // Five spawn places suit a spearman; each one used takes its marker away.
    EXPECT_EQ(activeMarkers(), 5);
    for (const char* refused : {"8-5", "12-5", "7-4"}) {  // a mountain, water, no spawn place
        SCOPED_TRACE(refused);
        tap(refused);
        EXPECT_TRUE(place()->placedUnits.empty());
    }
    tap("7-5");
    ASSERT_EQ(place()->placedUnits.size(), 1u);
    EXPECT_FALSE(input()->selectedEntities) << "the tap selects nothing";
    EXPECT_EQ(marks(0), (std::vector<bool>{false, false, true})) << "one spearman left: the last mark";
    EXPECT_EQ(activeMarkers(), 4);
    tap("7-5");
    EXPECT_EQ(place()->placedUnits.size(), 1u) << "the hex is taken";
    tap("6-5");
    // The second and last spearman is placed: the row hides, and with it go the selection and the
    // markers.
    EXPECT_FALSE(row(0)->activeSelf());
    EXPECT_EQ(place()->placedUnitsFrame->getSelectedElement(), nullptr);
    EXPECT_EQ(activeMarkers(), 0);
    select(1);  // the ship: not on land
    // The count stays at 2 on land and goes to 3 on the water hex that refused the spearman.
    tap("11-5");
    EXPECT_EQ(place()->placedUnits.size(), 2u);
    tap("12-5");
    ASSERT_EQ(place()->placedUnits.size(), 3u);
    EXPECT_EQ(place()->placedUnitsText->label()->text,
              g->languageStorage->getText("campaign-units-placed", {"3", "3"}));
    // The warlord's row still has its unit, but three of three are placed, so nothing more can be
    // set.
    select(2);
    EXPECT_EQ(activeMarkers(), 0) << "the total is reached";
    tap("11-5");
    EXPECT_EQ(place()->placedUnits.size(), 3u);
    // The warlord's row of one warns even at the total; none placed warns too.
    place()->confirmUnitPlacement();
    EXPECT_EQ(warning(), text("campaign-place-all-your-warlords"));
    // Clears the hexes and fills the rows again, so the spearman's hidden row comes back.
    place()->unplaceAllUnits();
    EXPECT_TRUE(place()->placedUnits.empty());
    EXPECT_TRUE(row(0)->activeSelf());
    place()->confirmUnitPlacement();
    EXPECT_EQ(warning(), text("campaign-place-more-units-warning"));
    // Fewer than the total: refused in the tutorial, accepted outside it.
    select(2);
    tap("11-5");
    select(0);
    tap("7-5");
    CS::S->tutorialManager->activeTutorial = 0;
    // Hides the earlier message; the same text below must come from this confirmation.
    g->toastManager->messageWarning->setActive(false);
    place()->confirmUnitPlacement();
    EXPECT_EQ(warning(), text("campaign-place-more-units-warning"));
    CS::S->tutorialManager->activeTutorial = CampaignTutorialManager::DONE;
    place()->confirmUnitPlacement();
    // Off at once, before the answer, so a second press cannot send the placement again.
    EXPECT_FALSE(place()->confirmUnitPlacementButton->button()->interactable);
    ASSERT_TRUE(waitForAnswers(servers->campaignServer(), "v1/spawnCampaignUnits", 1));
    // Units go out in the order they were placed. Item2 is the unit type, not the row: the
    // spearman from row 0 is sent as 3.
    EXPECT_EQ(json::parse(servers->campaignServer().requests("v1/spawnCampaignUnits").at(0).body),
              json::parse(R"([{"Item1":"11-5","Item2":2},{"Item1":"7-5","Item2":3}])"));
    ASSERT_TRUE(waitFor("the placement's round", [&] { return view->fightManager->getRoundCount() == 2; }));
    ASSERT_TRUE(replayed());
    EXPECT_TRUE(view->isInFightMode());
    EXPECT_FALSE(view->isInUnitPlaceMode());
    EXPECT_EQ(view->fightManager->realtimeUnits.size(), 2u);
}

// The spearman onto the horseman previews what the level server then deals: the world's formulas.
TEST_F(CampaignFight, TheRoundDealsWhatThePreviewShowedAndCountsTheRound) {
    ASSERT_TRUE(placedAndFighting());
    PlayerEntity* spearman = mine(PlayerEntityType::SPEARMAN);
    ASSERT_TRUE(spearman);
    const Int2D horseman{8, 6};
    const auto ring = Utils::neighbours_oddr(spearman->p);
    ASSERT_NE(std::find(ring.begin(), ring.end(), horseman), ring.end()) << "the horseman stands beside it";
    // A move onto an enemy's hex is an attack, and the preview shows both sides' damage for it.
    order(*spearman, UnitCommand::CommandType::MOVE, {horseman});
    const UnitCommand* kept = input()->getCommandForUnit(*dynamic_cast<IUnit*>(spearman));
    ASSERT_TRUE(kept);
    fight()->displayUnitCommand(kept);
    EXPECT_TRUE(fight()->isFight);
    EXPECT_EQ(fight()->playerTotalDamageFP->label()->text, "19");
    EXPECT_EQ(fight()->enemyTotalDamageFP->label()->text, "12");
    // Sending: the button off, the selection and the hints gone until the round's replay has ended.
    view->suggestSelectionAndPath(*dynamic_cast<IUnit*>(spearman), horseman, false, false);
    ASSERT_TRUE(view->suggestedSelectionAndPath);
    fight()->confirmUnitCommands();
    EXPECT_FALSE(fight()->sendRoundButton->button()->interactable);
    EXPECT_FALSE(input()->selectedEntities);
    EXPECT_FALSE(view->suggestedSelectionAndPath);
    // Three rounds are held: opening, placement and this one. The counter text still says 1 / 8,
    // as the first two do not count as fight rounds.
    ASSERT_TRUE(waitFor("the round", [&] { return view->fightManager->getRoundCount() == 3; }));
    EXPECT_FALSE(fight()->sendRoundButton->button()->interactable) << "not during the replay";
    ASSERT_TRUE(replayed());
    auto* hurt = view->fightManager->getById<MilitaryPlayerEntity>(spearman->i);
    auto* enemy = view->fightManager->getById<MilitaryPlayerEntity>(1);
    ASSERT_TRUE(hurt && enemy);
    // The health left on both sides, not the damage.
    EXPECT_EQ(enemy->h, 31);
    EXPECT_EQ(hurt->h, 28);
    EXPECT_EQ(fight()->roundCounterText->label()->text, text("round") + ": 1 / 8");
    EXPECT_TRUE(fight()->sendRoundButton->button()->interactable) << "back after a running round's replay";
}

TEST_F(CampaignFight, OrdersAreKeptSentAndDeleted) {
    ASSERT_TRUE(placedAndFighting());
    PlayerEntity* warlord = mine(PlayerEntityType::WARLORD);
    ASSERT_TRUE(warlord);
    // A walk longer than its movement: it stops where its points run out and keeps the rest.
    const std::vector<Int2D> path{{12, 6}, {12, 7}, {12, 8}, {12, 9}, {12, 10}, {12, 11}};
    order(*warlord, UnitCommand::CommandType::MOVE, path);
    ASSERT_TRUE(input()->getCommandForUnit(*dynamic_cast<IUnit*>(warlord)));
    ASSERT_TRUE(sendRound());
    const auto sent = servers->campaignServer().requests("roundCampaignLevel");
    ASSERT_EQ(sent.size(), 1u);
    // The spearman has no order, so the body holds the warlord's alone. Its uniqueid was filled in
    // by the controller.
    ASSERT_EQ(json::parse(sent[0].body).size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)[0]["uniqueid"], warlord->i);
    // Looked up again after the round, so that the new position can be compared with the one
    // before.
    PlayerEntity* moved = mine(PlayerEntityType::WARLORD);
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->p, warlord->p);
    EXPECT_NE(moved->p, path.back());
    const UnitCommand* rest = input()->getCommandForUnit(*dynamic_cast<IUnit*>(moved));
    ASSERT_TRUE(rest) << "the rest of the walk stays its order";
    ASSERT_TRUE(rest->moveTo);
    // The rest keeps the final hex but starts where the warlord now stands, so the next round can
    // send it as it is.
    EXPECT_EQ(rest->moveTo->back(), path.back());
    EXPECT_EQ(rest->startpoint, moved->p);
    // Deleted: missing from the next body, which is then empty.
    input()->selectEntities({moved}, -1);
    input()->deleteUnitCommand();
    EXPECT_FALSE(input()->getCommandForUnit(*dynamic_cast<IUnit*>(moved)));
    ASSERT_TRUE(sendRound());
    EXPECT_EQ(servers->campaignServer().requests("roundCampaignLevel").at(1).body, "[]");
    EXPECT_EQ(fight()->roundCounterText->label()->text, text("round") + ": 2 / 8");
}

// Played by taps: the spearman attacks until the horseman is dead (WON); idle rounds until twice the
// rounds of a star are over (LOST).
TEST_F(CampaignFight, ALevelIsWonByFightingAndLostByWaiting) {
    for (const bool attack : {true, false}) {
        SCOPED_TRACE(attack ? "attacking" : "waiting");
        if (!attack) {
            // The second run starts from a fresh scene, and view must point into it.
            eng->loadScene("CampaignScene");
            eng->step(0);
            view = CS::S->campaignView;
        }
        ASSERT_TRUE(placedAndFighting());
        // 20 is above the 16 rounds after which waiting loses, so the loop ends by the outcome,
        // not by its limit.
        for (int round = 0; round < 20 && !view->campaignFinishedUI->lastRound; ++round) {
            if (attack) {
                PlayerEntity* spearman = mine(PlayerEntityType::SPEARMAN);
                ASSERT_TRUE(spearman) << "the spearman died first";
                // Id 1 is the horseman. Once it is dead the spearman gets no further order.
                if (view->fightManager->getById<PlayerEntity>(1))
                    order(*spearman, UnitCommand::CommandType::MOVE, {{8, 6}});
            }
            ASSERT_TRUE(sendRound());
        }
        ASSERT_TRUE(view->campaignFinishedUI->lastRound);
        EXPECT_EQ(view->campaignFinishedUI->lastRound->fightStatus,
                  attack ? CampaignView::CampaignFightStatus::WON : CampaignView::CampaignFightStatus::LOST);
        if (!attack) {
            // 8 rounds for a star, as the round counter shows, times 2.
            EXPECT_EQ(view->campaignFinishedUI->lastRound->round, 16) << "twice the rounds of a star";
        }
        EXPECT_FALSE(fight()->sendRoundButton->button()->interactable);
    }
}

TEST_F(CampaignFight, ARefusedRoundLeavesForTheServerSelection) {
    ASSERT_TRUE(placedAndFighting());
    // During the tutorial a send the button pointer does not point at only warns.
    CS::S->tutorialManager->activeTutorial = 0;
    fight()->confirmUnitCommands();
    EXPECT_EQ(warning(), text("finish_tutorial_first"));
    EXPECT_TRUE(fight()->sendRoundButton->button()->interactable);
    CS::S->tutorialManager->activeTutorial = CampaignTutorialManager::DONE;
    // Nothing was sent while the tutorial ran, so the refusal scripted next meets the first round
    // that goes out.
    EXPECT_EQ(servers->campaignServer().requestCount("roundCampaignLevel"), 0u);
    servers->campaignServer().script("roundCampaignLevel",
                                     testserver::RouteScript::answer(429, "refused").count(1));
    fight()->confirmUnitCommands();
    ASSERT_TRUE(
        waitFor("the server selection", [&] { return eng->activeSceneName() == "ServerSelectScene"; }));
}

// The round of a level left and started again belongs to no level on screen.
TEST_F(CampaignFight, ARoundAnsweredAfterTheLevelWasRestartedIsDropped) {
    ASSERT_TRUE(placedAndFighting());
    // The restart opens level 1 again, so by the time the old answer arrives the level id matches.
    // The id alone cannot tell that the round belongs to the earlier start.
    servers->campaignServer().script("roundCampaignLevel", testserver::RouteScript::slow(300).count(1));
    fight()->confirmUnitCommands();
    view->leaveView();
    start(1);
    ASSERT_TRUE(started());
    ASSERT_TRUE(waitForAnswers(servers->campaignServer(), "roundCampaignLevel", 1));
    // This would be 2 if the late round had been taken.
    EXPECT_EQ(view->fightManager->getRoundCount(), 1) << "only the new start";
    EXPECT_FALSE(view->fightManager->isInAnimation());
    EXPECT_TRUE(view->isInUnitPlaceMode());
    EXPECT_EQ(eng->activeSceneName(), "CampaignScene");
}

}  // namespace
