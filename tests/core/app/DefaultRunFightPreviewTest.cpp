/*
 * Plays one fight preview twice against the local world server and compares the texts shown. An
 * enemy is put on a free hex beside the player's unit, then a drag onto it gives the first preview
 * and leaves an order on release. Once that order is in the client's own record, the selection is
 * cleared and the unit tapped again, which must build the same preview from the stored order. The
 * comparison needs that order of steps, since the second preview has no drag to draw on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/AppFixture.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/MapViewInputController.h"
#include "map/streaming/MapManager.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "testserver/ChunkActivity.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/PlayerManager.h"

namespace {

constexpr int64_t SPEARMAN = 70002;
// The id given to the enemy added on the server, by which the client's map is then searched.
constexpr int64_t SENTRY = 630'001;

class DefaultRunFightPreview : public AppFixture {
protected:
    // Holds only for the camera's present position, so it is called after the camera has been
    // focused and a frame has run.
    static engine::Vector2 screenOf(Int2D hex) {
        const engine::Vector3 p = engine::Camera::main()->worldToScreenPoint(Utils::coordToVec(hex, 0.0f));
        return {p.x, p.y};
    }
    static const PlayerEntity* onMap(Int2D hex, int64_t id) {
        return IG::S && IG::S->mapManager ? IG::S->mapManager->getByID<PlayerEntity>(hex, id) : nullptr;
    }

    // What the fight preview shows: both grids' rows and the totals.
    static std::vector<std::string> preview() {
        // Each row becomes its two texts joined by a space, "|" closes each grid, and the totals
        // come last. With one row of mine and none of the enemy's the list has four entries: the
        // row, "|", "|" and the totals. Rows marked destroyed are skipped.
        const MapViewCanvasController& c = *IG::S->mapViewCanvasController;
        std::vector<std::string> out;
        for (engine::GameObject* grid : {c.playerBoniGridFP, c.enemyBoniGridFP}) {
            for (engine::GameObject* row : grid->children())
                if (!row->isDestroyed())
                    out.push_back(row->child(1)->getComponent<SmartText>()->label()->text + " " +
                                  row->child(2)->getComponent<SmartText>()->label()->text);
            out.push_back("|");
        }
        out.push_back(c.playerTotalDamageFP->label()->text + " : " + c.enemyTotalDamageFP->label()->text);
        return out;
    }
};

// An enemy stands beside my spearman on the served world: dragging onto it previews the fight while
// the finger is down, and the stored order previews the same fight when the unit is selected again.
TEST_F(DefaultRunFightPreview, TheDragAndTheStoredOrderPreviewTheSameFight) {
    const int64_t me = signInToGeneratedWorld();
    const testserver::WorldGenerator world = servers->worldState().world();
    std::optional<Int2D> start;
    const nlohmann::json own = world.ownRecord(me, 0);
    for (const auto& u : own.at("units"))
        if (u["Item1"] == SPEARMAN) start = Int2D::tryParse(u["Item2"].get<std::string>());
    ASSERT_TRUE(start);
    // A free land hex beside it at the end of the newest round.
    const auto& ticks = world.rounds().back().ticks;
    // Ticks count from zero, so a round of 10 ticks ends at index 9.
    const nlohmann::json standing = testserver::ChunkActivity(world, me).entitiesAt(
        world.currentRound(), static_cast<int32_t>(ticks.size()) - 1);
    std::optional<Int2D> target;
    // There is no early exit, so the last fitting neighbour wins. The bounds keep it away from the
    // map's edge: with a size of 100, both coordinates must lie between 4 and 96.
    for (Int2D n : Utils::neighbours_oddr(*start)) {
        bool taken = false;
        for (const auto& e : standing) taken = taken || e.value("p", "") == n.toText();
        const int32_t size = world.recipe().mapSize;
        if (!taken && n.x > 3 && n.y > 3 && n.x < size - 3 && n.y < size - 3 &&
            (world.baseCode(n.x, n.y) & 3u) == 1u)
            target = n;
    }
    ASSERT_TRUE(target) << "no free land beside " << start->toText();
    servers->worldState().addStandingEntity(
        {{"$type", "MU"}, {"i", SENTRY}, {"p", target->toText()}, {"t", 7}, {"o", -1}, {"l", 0}, {"h", 50}});

    // Both units must be on the client's map at the newest tick, as the taps and the drag below
    // act on what is shown there.
    ASSERT_TRUE(runAtPace([&] {
        return onMap(*start, SPEARMAN) && onMap(*target, SENTRY) && MapView::isInLastRoundAndTick();
    })) << eng->activeSceneName();
    MapViewInputController& input = *IG::S->mapViewInputController;
    const MapViewCanvasController& canvas = *IG::S->mapViewCanvasController;
    IG::S->mapView->cameraController->focusOn(Utils::coordToVec(*start, 0.0f),
                                              CameraController::TransitionMode::INSTANT, 0.5f);
    eng->step(1.0f / 60.0f);
    auto tap = [&](Int2D hex) {
        eng->input().touchDown(0, screenOf(hex));
        eng->step(1.0f / 60.0f);
        eng->input().touchUp(0, screenOf(hex));
        eng->step(1.0f / 60.0f);
    };
    tap(*start);
    // The drag has to start from a selected unit, so the test stops here if the tap missed it.
    ASSERT_EQ(input.getSelectedEntity(), onMap(*start, SPEARMAN));

    eng->input().touchDown(0, screenOf(*start));
    eng->step(1.0f / 60.0f);
    // The finger moves to the enemy but stays down, so this preview exists before any order is
    // sent.
    eng->input().touchMove(0, screenOf(*target));
    eng->step(1.0f / 60.0f);
    EXPECT_TRUE(canvas.isFight);
    EXPECT_TRUE(canvas.fightUIAnimator->getBool("OpenSlowly") ||
                canvas.fightUIAnimator->getBool("OpenInstantly"));
    const std::vector<std::string> whileDragging = preview();
    // Two separators and the totals make three entries even with no rows, so four means at least
    // one row.
    ASSERT_GE(whileDragging.size(), 4u);
    EXPECT_NE(whileDragging.front(), "|") << "no row of mine";
    eng->advanceClock(500);
    eng->input().touchUp(0, screenOf(*target));
    eng->step(1.0f / 60.0f);

    ASSERT_TRUE(servers->worldServer().waitForRequests("setUnitCommand", 1, std::chrono::seconds(10)));
    // Reselecting too early would find no stored order, so the wait runs until the client's own
    // record holds the command.
    ASSERT_TRUE(runAtPace([&] {
        const auto* record = PlayerManager::getMyself().units->tryGet(SPEARMAN);
        return record && record->command;
    }));
    // Closes the first preview, so what is read after the next tap can't be left over from the
    // drag.
    input.resetAllSelections();
    EXPECT_FALSE(canvas.isFight);
    eng->step(1.0f / 60.0f);  // the old rows go
    tap(*start);
    EXPECT_TRUE(canvas.isFight);
    EXPECT_EQ(preview(), whileDragging);
}

}  // namespace
