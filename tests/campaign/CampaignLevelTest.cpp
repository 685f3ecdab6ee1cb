#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignMenu.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "campaign/CampaignView.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"
#include "core/ui/SmartButton.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshFilter.h"
#include "map/views/CameraController.h"
#include "scenes/CampaignScene.h"
#include "support/LocalServerFixture.h"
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
        g->globalMeManager->setGlobalMe(*GlobalMeManager::GlobalMe::fromJson(*servers->accounts()->record(me)));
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
        if (eng->activeSceneName() != "CampaignScene") {
            eng->loadScene("CampaignScene");
            eng->step(0);
            view = CS::S->campaignView;
        }
        GameServerInstance campaign;
        campaign.ip = "127.0.0.1";
        campaign.port = servers->campaignServer().port();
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

}  // namespace
