/*
 * Plays one unit order through the running app, from touches on the map to the request the test
 * world server records and back through a second world load. The fixture finds the unit by its id
 * and turns hexes into screen points. The test waits until the unit is on the map, chooses a
 * two-hex path, taps the unit to select it and drags it along that path with a second touch. The
 * path then serves as the expected value twice: in the body that was sent, and in the unit's
 * record after the reload.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/AppFixture.h"
#include "core/geometry/Utils.h"
#include "core/storage/SettingsManager.h"
#include "engine/Camera.h"
#include "interaction/MapViewInputController.h"
#include "map/streaming/MapManager.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "scenes/Scenes.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/IUnit.h"
#include "world/model/PlayerManager.h"

namespace {

constexpr int64_t SPEARMAN = 70002;

class DefaultRunOrders : public AppFixture {
protected:
    // Projects the hex at ground height 0 through the main camera, so the result holds only for
    // the camera's current position; move the camera before asking.
    static engine::Vector2 screenOf(Int2D hex) {
        const engine::Vector3 p = engine::Camera::main()->worldToScreenPoint(Utils::coordToVec(hex, 0.0f));
        return {p.x, p.y};
    }
    // Gives null until the map, the game state and the unit's record are all there, which lets it
    // serve as a wait condition. The record supplies the hex, and the entity is then looked up by
    // that hex and the id.
    static const PlayerEntity* spearman() {
        if (!IG::S || !IG::S->mapManager || !GameStateLoader::currState) return nullptr;
        const LocalMe& me = PlayerManager::getMyself();
        const Player::RealtimeUnit* record = me.units ? me.units->tryGet(SPEARMAN) : nullptr;
        return record ? IG::S->mapManager->getByID<PlayerEntity>(record->p, SPEARMAN) : nullptr;
    }
};

// The program's default run on the generated world: the own spearman is dragged two hexes, which
// sends one order; the next world load brings the order back with my record.
TEST_F(DefaultRunOrders, ADraggedPathIsSentOnceAndComesBackWithTheNextLoad) {
    signInToGeneratedWorld();
    ASSERT_TRUE(runAtPace([&] { return spearman() && MapView::isInLastRoundAndTick(); }))
        << eng->activeSceneName();

    MapViewInputController& input = *IG::S->mapViewInputController;
    const PlayerEntity& unit = *spearman();
    const Int2D start = unit.p;
    // Two steps onto land the spearman walks.
    const auto& walker = dynamic_cast<const IUnit&>(unit);
    std::vector<Int2D> path;
    // There is no early exit, so the last neighbour that fits is taken. Leaving out the start
    // keeps the second step from going back, so the path holds two different hexes, neither of
    // them the start.
    for (Int2D from = start; path.size() < 2;) {
        std::optional<Int2D> next;
        for (Int2D n : Utils::neighbours_oddr(from))
            if (n != start && input.isInMap(n) && walker.canWalkOnTerrain(input.getTileOrDefault(n)))
                next = n;
        ASSERT_TRUE(next) << "no land around " << from.toText();
        path.push_back(*next);
        from = *next;
    }
    // The camera moves and a frame passes before screenOf is used, so that the touch points match
    // the new view.
    IG::S->mapView->cameraController->focusOn(Utils::coordToVec(start, 0.0f),
                                              CameraController::TransitionMode::INSTANT, 0.5f);
    eng->step(1.0f / 60.0f);

    // A press and release on the same hex selects the unit; the drag below begins from that
    // selection.
    eng->input().touchDown(0, screenOf(start));
    eng->step(1.0f / 60.0f);
    eng->input().touchUp(0, screenOf(start));
    eng->step(1.0f / 60.0f);
    ASSERT_EQ(input.getSelectedEntity(), &unit);
    eng->input().touchDown(0, screenOf(start));
    eng->step(1.0f / 60.0f);
    for (Int2D h : path) {
        eng->input().touchMove(0, screenOf(h));
        eng->step(1.0f / 60.0f);
    }
    eng->advanceClock(500);
    eng->input().touchUp(0, screenOf(path.back()));
    eng->step(1.0f / 60.0f);

    ASSERT_TRUE(servers->worldServer().waitForRequests("setUnitCommand", 1, std::chrono::seconds(10)));
    // The wait above ends at the first request. Counting after the answers are handled gives a
    // second order time to show up.
    ASSERT_TRUE(waitForAnswersHandled());
    const auto sent = servers->worldServer().requests("setUnitCommand");
    ASSERT_EQ(sent.size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body.at("uniqueid"), SPEARMAN);
    EXPECT_EQ(body.at("startpoint"), start.toText());
    // The start has its own field, so moveTo holds just the two steps.
    EXPECT_EQ(body.at("moveTo"), (nlohmann::json{path[0].toText(), path[1].toText()}));

    eng->loadScene("GameLoadingScene");
    // The scene name is part of the condition because the unit could still be found in the scene
    // being left.
    ASSERT_TRUE(runAtPace([&] { return eng->activeSceneName() == "InGameScene" && IG::S && spearman(); }));
    const Player::RealtimeUnit* record = PlayerManager::getMyself().units->tryGet(SPEARMAN);
    ASSERT_TRUE(record && record->command);
    EXPECT_EQ(record->command->moveTo, path);
    EXPECT_EQ(record->command->startpoint, start);
}

}  // namespace
