/*
 * Tests the world selection screen on two levels: static rules called with hand-made worlds, and
 * the whole scene run against local main and world servers. ServerSelectTest::SetUp() creates an
 * account, fills the world list and fetches the account data before a test calls open(), which
 * builds the scene. Answers arrive while the engine is pumped, so a test acts, pumps until a
 * condition holds, and then checks the scene, the requests recorded by the servers, or the disk.
 * Static values in GameStateLoader and CivSelectMenu outlive a single scene, so tests that depend
 * on them set or reset them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "AccountFixture.h"
#include "account/GlobalMeManager.h"
#include "account/SS.h"
#include "account/ServerSelectScene.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "engine/GameObject.h"
#include "engine/SceneSnapshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RichText.h"
#include "interaction/CivSelectMenu.h"
#include "testserver/WorldListRoutes.h"
#include "world/loading/GameStateLoader.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using GSI = GameServerInstanceElement::GameServerInstance;

TEST(ServerSelectRules, RegionOfTheFirstJoinedWorldComesFirst) {
    GSI asia, europe, america;
    asia.region = GSI::Region::ASIA;
    europe.region = GSI::Region::EUROPE;
    america.region = GSI::Region::NORTH_AMERICA;
    asia.joinStatus = GameStateLoader::RemotePlayerState::DEFEAT;
    // A joined world outranks the preferred region, wherever it stands in the list: asia comes
    // second and EUROPE is preferred, yet ASIA wins. A world the player was defeated on still
    // counts as joined.
    EXPECT_EQ(ServerSelectScene::chooseRegion({europe, asia}, GSI::Region::EUROPE), GSI::Region::ASIA);
    EXPECT_EQ(ServerSelectScene::chooseRegion({europe, america}, GSI::Region::NORTH_AMERICA),
              GSI::Region::NORTH_AMERICA);
    // The preferred region is used only if a listed world lies in it. ASIA has none here, and the
    // result is EUROPE rather than the region of the one listed world.
    EXPECT_EQ(ServerSelectScene::chooseRegion({america}, GSI::Region::ASIA), GSI::Region::EUROPE);
}

TEST(ServerSelectRules, RowTimesAndColours) {
    GSI w;
    // Rounds fall at minute 30 of hours 8, 14 and 20. The offset of 60 minutes moves the first and
    // last, 08:30 and 20:30, to 09:30 and 21:30; the interval 6 is the gap between hours 8 and 14.
    w.roundTimer = "0 30 8,14,20";
    const int64_t day = 86'400'000;
    auto [text, interval] = GameServerInstanceElement::roundTimeText(w, 20'000 * day + 5, 60);
    EXPECT_EQ(text, "09:30-21:30");
    EXPECT_EQ(interval, 6);
    // A single hour has no span to show, so the text is empty and the interval falls back to 1.
    w.roundTimer = "0 30 8";
    EXPECT_EQ(GameServerInstanceElement::roundTimeText(w, 0, 0), (std::pair<std::string, int32_t>{"", 1}));
    // The colour has two hard edges: red at exactly 0 free places, green from 100, and yellow
    // still at 99.
    EXPECT_EQ(GameServerInstanceElement::freePlacesColor(0), engine::Color(1, 0, 0, 1));
    EXPECT_EQ(GameServerInstanceElement::freePlacesColor(100), engine::Color(0, 1, 0, 1));
    EXPECT_EQ(GameServerInstanceElement::freePlacesColor(99), engine::Color(1, 0.92156863f, 0.015686275f, 1));
}

// A folder is deleted only if it is a real directory, its whole name is "World_", a number, "_"
// and a number, and the first number is not in the list of worlds to keep. The second number may
// be negative, as in World_999_-17; a third part, as in World_500_5_x, protects the folder.
TEST(ServerSelectRules, OldWorldFolderCleanUp) {
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("ss-folders-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path saved = root / "SavedWorlds";
    const fs::path outside = root / "outside" / "World_998_5";
    for (const char* name :
         {"World_101_5", "World_999_-17", "World_abc_5", "World_12", "World_500_5_x", "Other"})
        fs::create_directories(saved / name);
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "x";
    // The link's name fits the pattern and 998 is not listed, so only its being a link can save
    // it. keep.txt lies behind it and would vanish if the deletion went through the link.
    fs::create_directory_symlink(outside, saved / "World_998_5");
    std::ofstream(saved / "World_997_5") << "a file";

    ServerSelectScene::removeOldWorldFolders(saved.string(), {101});

    EXPECT_TRUE(fs::exists(saved / "World_101_5")) << "still listed";
    EXPECT_FALSE(fs::exists(saved / "World_999_-17"));
    for (const char* kept : {"World_abc_5", "World_12", "World_500_5_x", "Other", "World_997_5"})
        EXPECT_TRUE(fs::exists(saved / kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(saved / "World_998_5"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a link is never followed";
    fs::remove_all(root);
}

// Gives each test a signed-in account, a list of sample worlds and an empty data folder. The scene
// itself is not built here, so that a test can still change join states, folders or finished
// worlds before it calls open().
class ServerSelectTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        home = fs::temp_directory_path() / ("ss-test-" + std::to_string(::getpid()));
        fs::remove_all(home);
        // The path has to be in place before DiskUtils::init(), since the tests expect the game's
        // files below home.
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        me = accounts->addAccount("me");
        accounts->patchRecord(me, {{"maxConcurrentServers", 2}});
        net->setMainServerAuth(tokenFor(me));
        globalMe->setPlayerId(me);
        // The routes get the port of the local world server, so that requests to a listed world
        // end up there and can be counted.
        routes = std::make_unique<testserver::WorldListRoutes>(*accounts, "127.0.0.1",
                                                               servers->worldServer().port());
        routes->installMain(servers->mainServer());
        routes->installWorld(servers->worldServer());
        routes->addSampleWorlds(eng->nowMs());
        routes->addFriendCode("FRIEND1");
        globalMe->refetchGlobalMe();
        // The fetch is answered later. Waiting here lets tests dereference globalMe->globalMe, and
        // a failed ASSERT in SetUp() makes GoogleTest skip the test body.
        ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe.has_value(); }));
        // A successful join switches to this scene; registering a small one lets tests recognise
        // the join by the active scene's name.
        eng->registerScene("GameLoadingScene", [](engine::Engine& e) { e.createObject("Loader"); });
    }
    void TearDown() override {
        // This value is static, so a code accepted in one test would otherwise still be set in the
        // next.
        GameStateLoader::useFriendSpawnCode.reset();
        AccountFixture::TearDown();
        fs::remove_all(home);
    }

    ServerSelectScene* open() {
        ss = SS::buildScene(*eng);
        scene = ss->serverSelectScene;
        eng->step(0);
        return scene;
    }
    // Reads the names in display order. Rows start at child 1, so child 0 is skipped, and the
    // first visible row is list.child(1). Children already marked as destroyed are left out
    // because they can still be in the list after a rebuild.
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        engine::GameObject& list = scene->serverListParent->gameObject();
        for (int i = 1; i < list.childCount(); ++i)
            if (!list.child(i)->isDestroyed())
                names.push_back(list.child(i)->getComponent<GameServerInstanceElement>()->instance.name);
        return names;
    }
    // True once the list has settled either way; waiting for rows alone would run into the timeout
    // when there are no worlds to show.
    bool listShown() { return !rowNames().empty() || scene->noServersAvailableInfo->activeSelf(); }

    fs::path home;
    int64_t me = 0;
    std::unique_ptr<testserver::WorldListRoutes> routes;
    // Both pointers stay null until open() has run, and rowNames() and listShown() dereference
    // scene without a check.
    SS* ss = nullptr;
    ServerSelectScene* scene = nullptr;
};

TEST_F(ServerSelectTest, ListOfTheJoinedRegionAndTypeInWorldOrder) {
    routes->setJoinStatus(me, 101, 1);
    const fs::path saved = home / "GameFiles" / "SavedWorlds";
    fs::create_directories(saved / "World_101_7");
    fs::create_directories(saved / "World_106_7");  // listed, though still starting
    fs::create_directories(saved / "World_55_7");
    // World 55 is not in the server's list, so its folder is the one that the clean-up should
    // remove when the list arrives.
    open();
    ASSERT_TRUE(pumpUntil([&] { return listShown() && scene->selectedInstance.has_value(); }));
    EXPECT_EQ(scene->selectedRegion, GSI::Region::EUROPE);
    // Planned first, then the joined world, then the newest start; the starting world is left out.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Cinder", "Aurora", "Ember", "Borealis"}));
    EXPECT_EQ(scene->serversImPlayingOn, 1);
    // Cinder stands above Aurora but is only planned, so the selection passes over it.
    EXPECT_EQ(scene->selectedInstance->name, "Aurora") << "the first joinable row is selected";
    EXPECT_TRUE(fs::exists(saved / "World_101_7"));
    EXPECT_TRUE(fs::exists(saved / "World_106_7"));
    EXPECT_FALSE(fs::exists(saved / "World_55_7"));
    ASSERT_TRUE(pumpUntil([&] { return scene->continueButton->activeSelf(); }));
    EXPECT_FALSE(scene->spawnButtons->activeSelf());
    const auto spawn = servers->worldServer().requests("open/getSpawnStatus");
    ASSERT_FALSE(spawn.empty());
    EXPECT_EQ(json::parse(spawn.back().body), (json{{"Item1", me}}));
    // The world server must be addressed with a token of its own; the account's token is meant for
    // the main server.
    EXPECT_NE(spawn.back().header("Authorization").value_or(""), "Bearer " + tokenFor(me))
        << "no account token";
    const std::string snapshot = engine::SceneSnapshot::capture(*eng);
    EXPECT_NE(snapshot.find("label \"Aurora\""), std::string::npos) << snapshot;
}

// The world list with its rows, the front page under it, the kind-of-world pop-up and the past
// worlds, each at a phone's and a wide phone's size: nothing off screen, overlapping or cut off.
TEST_F(ServerSelectTest, ScreensPassTheLayoutCheckAtBothSizes) {
    const auto expectLaidOut = [this] {
        // Naming the type of the first pair fixes the element type, which lets the second be
        // written in plain braces.
        for (const auto& [w, h] : {std::pair{1280, 720}, {2400, 1080}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const auto findings = engine::LayoutCheck::run(*eng, w, h);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    };
    open();
    // The button on show depends on the spawn status answer, which comes after the list. Checking
    // the layout earlier would miss it.
    ASSERT_TRUE(pumpUntil([&] {
        return listShown() && (scene->continueButton->activeSelf() || scene->spawnButtons->activeSelf());
    }));
    {
        SCOPED_TRACE("world list");
        expectLaidOut();
    }
    {
        SCOPED_TRACE("kind of world");
        scene->openServerTypeSelection();
        eng->step(0);
        expectLaidOut();
    }
    {
        SCOPED_TRACE("front page");
        // The pop-up from the previous step is still open and would cover the front page. Closing
        // the list takes more than one step, hence the wait.
        scene->serverTypeSelectionPopup->setActive(false);
        scene->closeServerList();
        ASSERT_TRUE(pumpUntil([&] { return !scene->serverListPopup->activeInHierarchy(); }));
        expectLaidOut();
    }
    {
        SCOPED_TRACE("past worlds");
        scene->btn_openMatchHistory();
        ASSERT_TRUE(pumpUntil([&] {
            return scene->matchHistoryListParent->childCount() > 0 || scene->matchHistoryNoWorldsText->activeSelf();
        }));
        expectLaidOut();
    }
}

TEST_F(ServerSelectTest, StaleSpawnStatusAnswerIsDropped) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return scene->selectedInstance.has_value(); }));
    // The first status request, sent for the world selected on opening, must be answered first;
    // otherwise it could use up the scripted answer below.
    ASSERT_TRUE(pumpUntil([&] { return scene->spawnButtons->activeSelf(); }));
    // The next answer is slow and says "continue"; a quicker selection after it says "spawn".
    servers->worldServer().script(
        "open/getSpawnStatus", testserver::RouteScript::answer(200, R"({"result":1})").after(500).count(1));
    engine::GameObject& list = scene->serverListParent->gameObject();
    list.child(2)->getComponent<GameServerInstanceElement>()->onClick();
    eng->step(0);
    // The slow answer is scripted for one request only. Waiting until the second request has
    // reached the server makes sure that it takes that answer, and not the third.
    ASSERT_TRUE(waitFor("the slow request at the server",
                        [&] { return servers->worldServer().requestCount("open/getSpawnStatus") >= 2; }));
    list.child(1)->getComponent<GameServerInstanceElement>()->onClick();
    // All three answers must be in before the checks. The delayed second one comes last, and
    // without this wait the test would pass before the outdated "continue" had a chance to replace
    // the spawn buttons.
    ASSERT_TRUE(waitForAnswers(servers->worldServer(), "open/getSpawnStatus", 3));
    EXPECT_EQ(scene->checkSpawnStatusRequestCount, 3);
    EXPECT_TRUE(scene->spawnButtons->activeSelf());
    EXPECT_FALSE(scene->continueButton->activeSelf());
}

TEST_F(ServerSelectTest, WrongFriendCodeMayBeTriedAgain) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return scene->spawnButtons->activeSelf(); }));
    scene->switchToJoiningFriendMode();
    scene->spawnNextToFriendCode->setText("WRONG");
    scene->requestSpawnLocation(true);
    // The button is locked in the same call, before any answer, so a second press cannot start
    // another request. It is released once the code has been refused.
    EXPECT_FALSE(scene->spawnOnWorldFriendButton->button()->interactable);
    ASSERT_TRUE(pumpUntil([&] { return servers->worldServer().requestCount("checkFriendSpawnCode") == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return scene->spawnOnWorldFriendButton->button()->interactable; }));
    EXPECT_EQ(scene->friendCodeErrorText->text, "wrong-code");
    // The world is joined before the code is checked, because the check needs the world's token. A
    // wrong code therefore still costs one join request.
    EXPECT_EQ(servers->mainServer().requestCount("joinServer"), 1u);

    scene->spawnNextToFriendCode->setText("FRIEND1");
    scene->requestSpawnLocation(true);
    ASSERT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "GameLoadingScene"; }));
    EXPECT_EQ(GameStateLoader::useFriendSpawnCode, "FRIEND1");
    const auto auth = servers->worldServer().requests("checkFriendSpawnCode").back().header("Authorization");
    EXPECT_GT(auth.value_or("").size(), std::string("Bearer ").size()) << "sent with the world's token";
}

TEST_F(ServerSelectTest, AJoinWithoutCodeForgetsTheCivilisationChoice) {
    // The choice is static and survives scene changes, so it is set to 3 here to show that the
    // join puts it back to -1.
    CivSelectMenu::selectedCiv = 3;
    open();
    ASSERT_TRUE(pumpUntil([&] { return scene->spawnButtons->activeSelf(); }));
    scene->requestSpawnLocation(false);
    ASSERT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "GameLoadingScene"; }));
    EXPECT_EQ(CivSelectMenu::selectedCiv, -1);
}

TEST_F(ServerSelectTest, FullWorldAndEmptyCodeAreRefusedBeforeAnyJoin) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return scene->spawnButtons->activeSelf(); }));
    scene->spawnNextToFriendCode->setText("");
    scene->requestSpawnLocation(true);
    // An empty code gives the same error text as a refused one, but at once and without a request.
    EXPECT_EQ(scene->friendCodeErrorText->text, "wrong-code");
    // Changes the scene's own record of the selected world, so the refusal comes from the client's
    // check and not from the server.
    scene->selectedInstance->freeSpawnPlaces = 0;
    scene->requestSpawnLocation(false);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("joinServer"), 0u);
}

TEST_F(ServerSelectTest, SubscribingTwiceToTheSameRegionUnsubscribes) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return listShown(); }));
    scene->swapToNewServerNotification();
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->subscribedNewServer == GSI::Region::EUROPE; }));
    EXPECT_EQ(scene->newServerNotificationSubscribedIcon->color, engine::Color(0, 1, 0, 1));
    // The same call both subscribes and unsubscribes, depending on the current subscription. The
    // first answer must therefore be in before it is made again.
    scene->swapToNewServerNotification();
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->subscribedNewServer == GSI::Region::NONE; }));
    const auto sent = servers->mainServer().requests("swapNewServerSubscribe");
    ASSERT_EQ(sent.size(), 2u);
    // Unsubscribing sends -1 in place of a region.
    EXPECT_EQ(json::parse(sent[1].body), (json{{"Item1", -1}}));
}

TEST_F(ServerSelectTest, MatchHistoryRows) {
    routes->addFinishedWorld(
        me, {{"serverID", 9}, {"finishedAt", 5}, {"name", "Old"}, {"userStats", {{"rankPlace", 4}}}},
        json::object(), {});
    // This world has the lower id and is added second, but finished later (9 against 5), so it
    // must come first. Ranks are stored from 0: rankPlace 4 is shown as "5.".
    routes->addFinishedWorld(
        me, {{"serverID", 8}, {"finishedAt", 9}, {"name", "Newer"}, {"userStats", {{"rankPlace", 0}}}},
        json::object(), {});
    open();
    scene->btn_openMatchHistory();
    ASSERT_TRUE(pumpUntil([&] { return scene->matchHistoryListParent->childCount() == 2; }));
    EXPECT_FALSE(scene->matchHistoryNoWorldsText->activeSelf());
    const std::string snapshot = engine::SceneSnapshot::captureObject(*scene->matchHistoryListParent);
    EXPECT_LT(snapshot.find("Newer"), snapshot.find("Old"));
    EXPECT_NE(snapshot.find("label \"5.\""), std::string::npos);
}

TEST_F(ServerSelectTest, PlayerPictureIsTheProfilePictureOfTheAccountsIndex) {
    g->uiStorage = UiStorage::build(g->gameObject());
    accounts->patchRecord(me, {{"profilePic", 3}});
    globalMe->refetchGlobalMe();
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->profilePic == 3; }));
    open();
    EXPECT_EQ(scene->playerPicture->spriteName, "profile/picture/3");
    EXPECT_EQ(scene->playerPicturePopup->spriteName, "profile/picture/3");

    // An index without a picture is reported and names no picture.
    accounts->patchRecord(me, {{"profilePic", 16}});
    globalMe->refetchGlobalMe();
    ASSERT_TRUE(pumpUntil([&] { return globalMe->globalMe->profilePic == 16; }));
    // The scene is already open when index 16 arrives. The old picture stays, and although two
    // images show the profile picture, there is a single report.
    EXPECT_EQ(scene->playerPicture->spriteName, "profile/picture/3");
    EXPECT_EQ(reportsContaining("playerProfilePictureSprites[16]"), 1u);
}

}  // namespace
