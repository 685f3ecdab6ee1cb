/*
 * Drives the static timeline of MapView, a round index plus a tick within that round, against a
 * hand-made game state, and checks stepping, lookups and the order of change notices. The position
 * and the loaded state are shared statics, so a test first installs a Timeline and then places the
 * position it starts from. The last test wakes a real MapView object and checks what it does to
 * the camera.
 */
#include "map/views/MapView.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "account/EditorLogin.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/views/CameraController.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"

namespace {

// Installs a game state with the given ticks per round, keyed by round number, for the life of one
// test. Copying is deleted because a copy's destructor would clear the shared state while the
// first object still needs it. The position in MapView is not reset here, so a test that depends
// on it must call place or init.
struct Timeline {
    explicit Timeline(std::map<int32_t, int32_t> rounds) {
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        GameStateLoader::currState->ticksperRound = std::move(rounds);
    }
    Timeline(const Timeline&) = delete;
    ~Timeline() {
        GameStateLoader::currState.reset();
        // The callback may capture a test's local variables by reference, so it must not outlive
        // the test.
        MapView::canvasTickChange = nullptr;
    }
    static std::pair<int32_t, int32_t> at() { return {MapView::currentRoundIndex, MapView::currentTick}; }
    // Writes the position directly, without going through the stepping methods that announce a
    // change.
    static void place(int32_t index, int32_t tick) {
        MapView::currentRoundIndex = index;
        MapView::currentTick = tick;
    }
};

TEST(MapView, StepsTickByTickAcrossRoundsAndStopsAtBothEnds) {
    // Rounds 20, 21 and 22 of 5, 3 and 4 ticks.
    Timeline t({{20, 5}, {21, 3}, {22, 4}});
    int announced = 0;
    auto sub = MapView::onTickChanged.subscribe([&] { ++announced; });
    struct Case {
        const char* name;
        std::pair<int32_t, int32_t> from;
        void (*step)();
        std::pair<int32_t, int32_t> want;
        bool announced;
    };
    // Positions are a round index and a tick, both from 0. Round 20 has 5 ticks, so {0, 4} is its
    // last and one step forward gives {1, 0}. Steps blocked at either end announce nothing, but
    // jumping to play mode announces even when the position is already there.
    const Case cases[] = {
        {"forward over a round end", {0, 4}, MapView::increaseTick, {1, 0}, true},
        {"back over a round start", {1, 0}, MapView::decreaseTick, {0, 4}, true},
        {"forward within a round", {1, 1}, MapView::increaseTick, {1, 2}, true},
        {"forward at the live state", {2, 3}, MapView::increaseTick, {2, 3}, false},
        {"back at the oldest tick", {0, 0}, MapView::decreaseTick, {0, 0}, false},
        {"to play mode when there", {2, 3}, MapView::jumpToPlayMode, {2, 3}, true},
        {"to play mode from the start", {0, 0}, MapView::jumpToPlayMode, {2, 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline::place(c.from.first, c.from.second);
        // The counter is shared by all cases, so it starts again from 0 before the step.
        announced = 0;
        c.step();
        EXPECT_EQ(Timeline::at(), c.want);
        EXPECT_EQ(announced, c.announced ? 1 : 0);
    }
}

TEST(MapView, ReadsRoundsAndIndexes) {
    Timeline t({{20, 5}, {21, 3}, {22, 4}});
    EXPECT_EQ(MapView::getKnownRoundCount(), 3);
    EXPECT_EQ(MapView::getRoundIndexForRound(21), 1);
    // A round number or an index outside the known ones gives -1 instead of failing.
    EXPECT_EQ(MapView::getRoundIndexForRound(23), -1);
    EXPECT_EQ(MapView::getRoundForRoundIndex(2), 22);
    EXPECT_EQ(MapView::getRoundForRoundIndex(3), -1);
    // Index 2 is round 22 with 4 ticks, so tick 3 is the newest position. Both the round and the
    // tick have to be the last ones.
    Timeline::place(2, 3);
    EXPECT_TRUE(MapView::isInLastRoundAndTick());
    EXPECT_EQ(MapView::getCurrentRound(), 22);
    Timeline::place(1, 2);  // the last tick of an older round is not play mode
    EXPECT_FALSE(MapView::isInLastRoundAndTick());
    Timeline::place(2, 2);
    EXPECT_FALSE(MapView::isInLastRoundAndTick());
}

TEST(MapView, ARoundOfNoTicksCountsAsOne) {
    Timeline t({{20, 2}, {21, 0}});
    EditorLogin::dontKickUser = true;  // nothing stored
    // Starting up lands on the newest position. For a round of 0 ticks that is tick 0, where a
    // plain count minus one would give -1.
    MapView::init(true);
    EditorLogin::dontKickUser = false;
    EXPECT_EQ(Timeline::at(), (std::pair<int32_t, int32_t>{1, 0}));
    EXPECT_TRUE(MapView::isInLastRoundAndTick());
    // Tick 1 is the last of round 20's two ticks, so the step crosses into the empty round.
    // Stepping back must return to this same tick.
    Timeline::place(0, 1);
    MapView::increaseTick();
    EXPECT_EQ(Timeline::at(), (std::pair<int32_t, int32_t>{1, 0}));
    EXPECT_TRUE(MapView::isInLastRoundAndTick());
    MapView::decreaseTick();
    EXPECT_EQ(Timeline::at(), (std::pair<int32_t, int32_t>{0, 1}));
    Timeline::place(0, 0);
    MapView::jumpToPlayMode();
    EXPECT_EQ(Timeline::at(), (std::pair<int32_t, int32_t>{1, 0}));
}

TEST(MapView, TheTickListenersHearOfAChangeBeforeTheMapCanvas) {
    Timeline t(std::map<int32_t, int32_t>{{20, 5}});
    std::vector<std::string> order;
    auto sub = MapView::onTickChanged.subscribe([&] { order.push_back("listener"); });
    MapView::canvasTickChange = [&] { order.push_back("canvas"); };
    Timeline::place(0, 0);
    MapView::increaseTick();
    EXPECT_EQ(order, (std::vector<std::string>{"listener", "canvas"}));
}

TEST(MapView, WakesWithTheWholeMapInBoundsAndMyCapitalInFocus) {
    Timeline t(std::map<int32_t, int32_t>{{20, 5}});
    GameStateLoader::currState->tiles_p_a = 100;
    auto me = std::make_shared<LocalMe>();
    // The id 7 has to agree in three places, the player, the key in the players map and the global
    // manager, for this player to be found as the local one.
    me->playerId = 7;
    me->capitalPosition = {40, 31};
    GameStateLoader::currState->players.insert_or_assign(7, me);
    engine::Engine eng;
    auto* keep = eng.createObject("KeepAlive_G");
    G* g = keep->addComponent<G>();
    g->globalMeManager = keep->addComponent<GlobalMeManager>();
    g->globalMeManager->setPlayerId(7);

    engine::GameObject* rig = eng.createObject("MapCameraRig");
    auto* camera = rig->addComponent<CameraController>();
    camera->cam = &eng.createObject("cam", rig)->transform();
    // The camera looks down at an angle, so the point in focus is not straight below the rig. The
    // test therefore compares the focus point with the capital, not the rig's own position.
    camera->cam->setLocalEulerAngles({50.0f, 0.0f, 0.0f});
    rig->transform().localPosition = {0.0f, 150.0f, 0.0f};
    engine::GameObject* object = eng.createObject("MapView");
    // The object stays inactive until its camera is assigned, because activating it is what wakes
    // the view, and waking uses the camera.
    object->setActive(false);
    auto* view = object->addComponent<MapView>();
    view->cameraController = camera;
    object->setActive(true);

    EXPECT_FLOAT_EQ(camera->maxX, 2400.0f);
    EXPECT_FLOAT_EQ(camera->maxZ, Config::y_offset * 100.0f);
    const engine::Vector3 focus = camera->getFocusPoint();
    const engine::Vector3 capital = Utils::coordToVec({40, 31});
    EXPECT_NEAR(focus.x, capital.x, 1e-3);
    EXPECT_NEAR(focus.z, capital.z, 1e-3);
    // Centring moves the rig sideways only; its height stays as it was.
    EXPECT_FLOAT_EQ(rig->transform().localPosition.y, 150.0f);
}

}  // namespace
