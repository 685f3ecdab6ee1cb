/*
 * Exercises how the in-game scene is left, and how the map gives way to menus. A leave is asked
 * for by the round clock or by slowSceneLeave, is kept in newSceneName, and is carried out by a
 * later frame unless an open menu holds the scene. The game state and the open menus are static,
 * so the fixture sets them up before loading the scene and clears them at its end; two fixtures
 * must not be alive together.
 */
#include "map/views/CEO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Light.h"
#include "map/replay/ReportLog.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/RulesTestSupport.h"

namespace {

// Adds nothing to the base class. What holds a scene is the flag preventsSceneLeave, which the
// fixture sets on one of its two menus.
class HoldingMenu final : public OverlayMenu {};

// An in-game scene of a registry, the director, the map view with its camera, and a next round
// far away; "GameLoadingScene" and "ServerSelectScene" are empty.
struct Scene {
    engine::Engine eng;
    // The builder of "InGameScene" fills these pointers, so they are null until the constructor
    // has loaded that scene.
    CEO* ceo = nullptr;
    CameraController* camera = nullptr;
    HoldingMenu* menu = nullptr;
    HoldingMenu* fullscreenMenu = nullptr;
    engine::GameObject* keep = eng.createObject("KeepAlive_G");
    G* g = keep->addComponent<G>();

    Scene() {
        // The tests change scenes, and the account objects on this object have to outlive the
        // change.
        eng.dontDestroyOnLoad(keep);
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(7);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = std::make_shared<LocalMe>();
        // The id 7 appears three times and must agree: in the manager, in the player and as the
        // key in players.
        me->playerId = 7;
        GameStateLoader::currState->players.insert_or_assign(7, me);
        // An hour ahead, so that the round's end causes no leave until a test moves it closer.
        GameStateLoader::currState->nextRoundAt = eng.nowMs() + 3'600'000;
        for (const char* name : {"GameLoadingScene", "ServerSelectScene"})
            eng.registerScene(name, [](engine::Engine&) {});
        // The builder keeps this pointer and writes through it, so the fixture must stay where it
        // was constructed.
        eng.registerScene("InGameScene", [this](engine::Engine& e) {
            IG* ig = e.createObject("IG")->addComponent<IG>();
            engine::GameObject* rig = e.createObject("MapCameraRig");
            camera = rig->addComponent<CameraController>();
            ig->mapView = e.createObject("MapView")->addComponent<MapView>();
            ig->mapView->cameraController = camera;
            ceo = e.createObject("CEO")->addComponent<CEO>();
            menu = e.createObject("HoldingMenu")->addComponent<HoldingMenu>();
            menu->preventsSceneLeave = true;
            // Starts switched off, so the hold takes effect only in a test that opens the menu.
            menu->gameObject().setActive(false);
            ceo->menuView = e.createObject("MenuView");
            ceo->menuView->setActive(false);
            ceo->directionalLights = {e.createObject("Sun")->addComponent<engine::Light>()};
            ceo->mapViewCanvas = e.createObject("MapCanvas");
            engine::GameObject* fullscreen = e.createObject(OverlayMenu::FULLSCREEN_CANVAS_NAME);
            // This menu differs from the other by its parent, the canvas found under the
            // full-screen name; the other has no parent at all.
            fullscreenMenu = e.createObject("Shop", fullscreen)->addComponent<HoldingMenu>();
            fullscreenMenu->gameObject().setActive(false);
        });
        eng.loadScene("InGameScene");
        // Tests use the pointers straight after construction, so the scene has to stand by the end
        // of these two frames.
        eng.frame();
        eng.frame();
    }
    // The body runs while the engine member still exists, so the menus are closed before their
    // objects go. Without the reset the next test would begin with this state.
    ~Scene() {
        OverlayMenu::closeAll();
        GameStateLoader::currState.reset();
    }
    const std::string& scene() const { return eng.activeSceneName(); }
};

TEST(CEO, LeavesForTheReloadOnceTheNextRoundIsLessThanASecondAway) {
    Scene s;
    GameStateLoader::currState->nextRoundAt = s.eng.nowMs() + 1000;
    // A step of zero length leaves the clock to advanceClock. At exactly 1000 ms nothing is
    // requested; one millisecond later, at 999, a single step both requests the leave and loads
    // the scene.
    s.eng.step(0.0f);
    EXPECT_FALSE(s.ceo->newSceneName);
    EXPECT_EQ(s.scene(), "InGameScene");
    s.eng.advanceClock(1);
    s.eng.step(0.0f);
    EXPECT_EQ(s.scene(), "GameLoadingScene");
    EXPECT_FALSE(GameStateLoader::firstEntryInThisSession);
}

TEST(CEO, ACityWithoutItsLumberjackNeitherStopsTheFramesNorTheRoundEnd) {
    Scene s;
    rulestest::loadFixtureConfig();
    rulestest::FakeRulesContext rules;
    // Accrual counts from this time, so setting it to now, with empty storages and zero rates,
    // keeps earlier time out of the result.
    rules.resources.last_update_realtime = s.eng.nowMs();
    rules.resources.global_resource_storage = {0, 0, 0, 0, 0, 0};
    rules.resources.global_resource_rates = {0, 0, 0, 0, 0, 0};
    rules.resources.global_resource_science_boni =
        rules.resources.global_resource_pass_boni = {1, 1, 1, 1, 1, 1};
    rules.resources.local_resource_science_boni = rules.resources.local_resource_pass_boni = {1, 1, 1};
    std::string error;
    // The null at index 1 is the missing building. Its neighbours keep their places in the list,
    // so code that walks the list meets the gap between valid entries.
    auto city = RealtimeCity::fromJson(nlohmann::json::parse(R"({"i": 4, "cityResources": {
        "last_update_realtime": )" + std::to_string(s.eng.nowMs()) +
                                                             R"(, "local_resource_storages": [0, 0, 0],
        "local_resource_boni": [1, 1, 1], "local_resource_civ_boni": [0, 0, 0]},
        "buildings": [{"buildingType": 0, "level": 1}, null, {"buildingType": 2, "level": 1},
                      {"buildingType": 3, "level": 1}]})"),
                                       &error);
    ASSERT_TRUE(city) << error;
    // The context holds a copy, so the check on the food below has to read rules.cities and not
    // city.
    rules.cities.push_back(*city);
    int frameReports = 0;
    // Counts exceptions that leave a frame's update; a frame that threw would otherwise show only
    // in its missing effects.
    s.eng.setExceptionReporter([&](const std::exception&, std::string_view) { ++frameReports; });
    ReportLog log;
    // Frames of two seconds accrue every time; the round comes five seconds from now.
    ResourceManager::statisticUpdateCoolDown = 1.f;
    GameStateLoader::currState->nextRoundAt = s.eng.nowMs() + 5000;
    // Steps of 2 s bring the 5000 ms to 3000, then 1000, then below zero, so ten frames are ample.
    // The loop also stops at the scene change, after which the in-game objects are no longer of
    // interest.
    for (int frame = 0; frame < 10 && s.scene() == "InGameScene"; ++frame) s.eng.step(2.0f);
    EXPECT_EQ(s.scene(), "GameLoadingScene");
    EXPECT_EQ(frameReports, 0);
    EXPECT_GT(rules.cities[0].cityResources.local_resource_storages[2], 0.f) << "the farm's food";
    // Several frames meet the gap, yet one text is logged: the report must not repeat with each
    // frame.
    EXPECT_EQ(log.texts().size(), 1u) << ::testing::PrintToString(log.texts());
}

TEST(CEO, ALeaveWaitsForAMenuThatHoldsTheSceneUnlessForced) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        Scene s;
        s.menu->open(false);
        ASSERT_TRUE(s.menu->isOpen());
        s.ceo->slowSceneLeave("ServerSelectScene", force);
        // Without the menu one frame is enough, as the wait after close shows, so two frames prove
        // that the leave is being held and not just late.
        s.eng.frame();
        s.eng.frame();
        if (!force) {
            EXPECT_EQ(s.scene(), "InGameScene");
            s.menu->close();
            // The request was kept while the menu was open; no second call to slowSceneLeave is
            // made.
            s.eng.frame();
        }
        EXPECT_EQ(s.scene(), "ServerSelectScene");
        // In the forced case nobody closed the menu, so the leave itself has to have closed it.
        EXPECT_FALSE(OverlayMenu::anyOpen(false));
    }
}

TEST(CEO, TheFirstLeaveRequestWinsAndStopsTheCamera) {
    Scene s;
    s.camera->maxX = 1000.0f;
    s.camera->setSpeed(1.0f, 0.0f);
    s.ceo->slowSceneLeave("GameLoadingScene", false);
    // The second request is forced and still changes nothing: neither its scene name nor its force
    // flag may replace those of the first.
    s.ceo->slowSceneLeave("ServerSelectScene", true);
    EXPECT_EQ(s.ceo->newSceneName, "GameLoadingScene");
    EXPECT_FALSE(s.ceo->forceSceneLeave);
    const float x = s.camera->transform().localPosition.x;
    s.eng.frame();
    EXPECT_EQ(s.scene(), "GameLoadingScene");
    EXPECT_FLOAT_EQ(x, 0.0f);
}

TEST(CEOThreaded, ALeaveDropsTheQueuedChunkJobsAtOnce) {
    Scene s;
    G* g = s.g;
    g->myTaskManager = s.keep->addComponent<MyTaskManager>();
    // The worker takes the first job and waits in it; the two behind it stay queued.
    std::promise<void> release;
    // A shared future can be copied into the job, which a plain future cannot. The counter is
    // atomic because the jobs run on the worker.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    g->myTaskManager->queueChunkTask({0, 0}, [released, &ran] {
        released.wait();
        ++ran;
    });
    while (g->myTaskManager->pendingChunkTaskCount() != 0) std::this_thread::yield();
    // The loop above waited until nothing was pending, which means the worker holds the first job.
    // Only then does the count of 2 stand for just these two.
    for (int k = 1; k <= 2; ++k) g->myTaskManager->queueChunkTask({k, 0}, [&ran] { ++ran; });
    ASSERT_EQ(g->myTaskManager->pendingChunkTaskCount(), 2u);
    s.ceo->slowSceneLeave("GameLoadingScene", false);
    // Checked before any frame runs, since the request itself drops the jobs.
    EXPECT_EQ(g->myTaskManager->pendingChunkTaskCount(), 0u);
    // The first job blocks until this, so the release must come before the manager is destroyed
    // and its worker has to end.
    release.set_value();
    s.eng.frame();
    // The job refers to ran, which is destroyed before the fixture, so the manager is taken down
    // here and not left to the fixture. The final count of 1 is the job that had already begun.
    s.eng.destroy(g->myTaskManager);
    s.eng.frame();
    EXPECT_EQ(ran.load(), 1);
}

TEST(CEO, AFullScreenMenuHidesTheMapBehindItsBackdrop) {
    Scene s;
    // The sun, the map's canvas and the camera rig must switch together, in the opposite sense to
    // menuView. No frame runs in this test: open and close do the switching themselves.
    engine::GameObject* hidden[] = {&s.ceo->directionalLights[0]->gameObject(), s.ceo->mapViewCanvas,
                                    &s.camera->gameObject()};
    s.fullscreenMenu->open(false);
    ASSERT_TRUE(s.fullscreenMenu->isOpen());
    EXPECT_TRUE(s.ceo->menuView->activeSelf());
    for (engine::GameObject* o : hidden) EXPECT_FALSE(o->activeSelf()) << o->name();
    s.fullscreenMenu->close();
    EXPECT_FALSE(s.ceo->menuView->activeSelf());
    for (engine::GameObject* o : hidden) EXPECT_TRUE(o->activeSelf()) << o->name();
}

TEST(CEO, IsNightOnlyInALoadedWorldMoreThanTwoHoursBeforeItsRound) {
    Scene s;
    struct Case {
        int32_t worldId;
        int64_t untilRoundMs;
        bool night;
    };
    // Two hours are 7,200,000 ms, and the comparison is strict: one millisecond more is night, the
    // exact value is not. The last case has time enough, but the id -1 marks a world that is not
    // loaded.
    for (const Case c : {Case{5, 7'200'001, true}, Case{5, 7'200'000, false}, Case{-1, 9'000'000, false}}) {
        SCOPED_TRACE(c.untilRoundMs);
        GameStateLoader::currState->id = c.worldId;
        GameStateLoader::currState->nextRoundAt = s.eng.nowMs() + c.untilRoundMs;
        EXPECT_EQ(CEO::isNighttime(), c.night);
    }
}

}  // namespace
