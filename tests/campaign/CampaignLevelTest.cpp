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
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignMenu.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "campaign/CampaignView.h"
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
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshFilter.h"
#include "engine/ui/Button.h"
#include "map/views/CameraController.h"
#include "scenes/CampaignScene.h"
#include "support/LocalServerFixture.h"
#include "testserver/LocalServers.h"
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
        eng->registerScene("ServerSelectScene", [](engine::Engine&) {});
        eng->registerScene("CampaignScene", [](engine::Engine& e) { CampaignScene::build(e); });
        eng->loadScene("CampaignScene");
        eng->step(0);
        ASSERT_TRUE(CS::S);
        view = CS::S->campaignView;
    }

    void start(int32_t level) {
        view->setLevelId(level);
        view->enterView();
    }
    // The level's map is built and its opening replay ended.
    testing::AssertionResult started() {
        auto built = waitFor("the level's map", [&] { return view->levelDetails.has_value(); });
        if (!built) return built;
        for (int i = 0; i < 400 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
        if (view->fightManager->isInAnimation()) return testing::AssertionFailure() << "the replay still runs";
        return testing::AssertionSuccess();
    }

    int64_t me = 0;
    std::string token;
    CampaignView* view = nullptr;
};

TEST_F(CampaignLevel, ALevelWithSpawnPlacesOpensOnThePlacementPanel) {
    start(1);
    EXPECT_TRUE(view->mapDownloadCover->gameObject().activeSelf()) << "the cover while the level loads";
    EXPECT_FALSE(view->cameraController->isDirectInputAllowed());
    ASSERT_TRUE(waitFor("the level's map", [&] { return view->levelDetails.has_value(); }));
    EXPECT_TRUE(view->mapDownloadCover->getTrigger("Close"));
    EXPECT_EQ(view->levelDetails->tiles.size(), 400u);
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
    for (int status : {0, 2, 1}) {
        json round = level["Item2"];
        round["fightStatus"] = status;
        for (json& e : round["activity"]["entityticks"][0])
            if (e["o"] == 0) e["o"] = me;
        view->addCampaignRound(*CampaignView::readRoundAnswer(WebanswerSmall("roundCampaignLevel", round.dump(), 200)));
        for (int i = 0; i < 100 && view->fightManager->isInAnimation(); ++i) eng->step(0.1f);
    }
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "getUserInformation", 1));
    EXPECT_EQ(servers->mainServer().requestCount("getUserInformation"), 1u);

    // The tutorial only warns; otherwise the confirmed leave clears everything of the level.
    CS::S->tutorialManager->running = true;
    view->leaveCampaignButtonPressed();
    EXPECT_FALSE(g->confirmPopUp->isOpen());
    CS::S->tutorialManager->running = false;
    view->leaveCampaignButtonPressed();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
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
        if (eng->activeSceneName() != "CampaignScene") {
            // The scene's entry loads the rules with the account's token first.
            net->setGameServer(campaign, token);
            eng->loadScene("CampaignScene");
            eng->step(0);
            view = CS::S->campaignView;
            ASSERT_TRUE(waitFor("the entry", [&] { return CS::S->campaignMenu->gameObject().activeSelf(); }));
        }
        net->setGameServer(campaign, c.badToken ? std::optional<std::string>("not-a-token") : token);
        if (c.answer200)
            servers->campaignServer().script("v1/startCampaignLevel",
                                             testserver::RouteScript::answer(200, c.answer200).count(1));
        start(c.level);
        ASSERT_TRUE(waitFor("the server selection", [&] { return eng->activeSceneName() == "ServerSelectScene"; }));
        EXPECT_FALSE(view && CS::S && CS::S->campaignView->levelDetails);
    }
}

TEST_F(CampaignLevel, AStartAnsweredAfterTheLeaveIsDropped) {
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
        return waitFor("the entry", [&] {
            eng->step(0.1f);
            return eng->activeSceneName() != "CampaignScene" ||
                   !CS::S->campaignAufblende->gameObject().activeSelf();
        });
    }
};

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
    EXPECT_TRUE(CS::S->campaignAufblende->animator->getTrigger("Close"));
    ASSERT_TRUE(entered());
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
    ASSERT_EQ(menu->levelFrame->getSelected<LevelObject>()->getIndex(), 1);
    menu->showLevelRules(true);
    ASSERT_TRUE(menu->startButton->button()->interactable);
    menu->startButton->button()->click();
    EXPECT_FALSE(menu->gameObject().activeSelf());
    EXPECT_EQ(view->getLevelId(), 1);
    ASSERT_TRUE(started());

    view->requestWithCallbackOnMe(
        false, "roundCampaignLevel",
        [this](const WebanswerSmall& a) {
            if (auto round = CampaignView::readRoundAnswer(a)) view->addCampaignRound(std::move(*round));
        },
        "[]");
    CampaignFinishedUI* outcome = view->campaignFinishedUI;
    ASSERT_TRUE(waitFor("the outcome", [&] {
        eng->step(0.1f);
        return outcome->gameObject().activeSelf();
    }));
    EXPECT_TRUE(outcome->victoryBanner->activeSelf());
    ASSERT_TRUE(outcome->lastRound && outcome->lastRound->earnedLoot);
    EXPECT_EQ(outcome->lastRound->earnedLoot->size(), 3u);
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
    ASSERT_EQ(chests->lootList.size(), 1u);
    EXPECT_EQ(chests->lootList.front().second.size(), 3u);
    EXPECT_FALSE(chests->returnToServerSelectScene);
    EXPECT_EQ((*servers->accounts()->record(me))["diamonds"], 80)
        << "15 + 15 gems on the main server's record";
}

}  // namespace
