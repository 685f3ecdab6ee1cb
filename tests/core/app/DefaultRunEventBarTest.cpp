/*
 * Drives the running client against local servers and checks both what the client shows and what
 * the world server received. Two tests play as a developer, one with the editor flag set and one
 * without it, and the third edits the player's stored record and reloads the scene to bring up a
 * loot button. Input is spread over stepped frames, while server replies are awaited with polled
 * conditions. The scene and state singletons are shared and can be missing during a scene load, so
 * the polls check them for null before use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/AppFixture.h"
#include "core/geometry/Utils.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "engine/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "interaction/EventBar.h"
#include "interaction/LootMenu.h"
#include "interaction/MapViewCanvasController.h"
#include "map/streaming/MapManager.h"
#include "map/views/AdminController.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"

namespace {

using nlohmann::json;
constexpr int64_t SPEARMAN = 70002;

// The program's default run on the generated world, up to the newest tick with my spearman on the map.
class DefaultRunEventBar : public AppFixture {
protected:
    // Looks up the position in the player's own record first, because the map is asked by position
    // and id together. Gives null while the scene, the state, the record or the map entity is
    // still missing, so it can be polled during loading.
    static const PlayerEntity* spearman() {
        if (!IG::S || !IG::S->mapManager || !GameStateLoader::currState) return nullptr;
        const LocalMe& me = PlayerManager::getMyself();
        const Player::RealtimeUnit* record = me.units ? me.units->tryGet(SPEARMAN) : nullptr;
        return record ? IG::S->mapManager->getByID<PlayerEntity>(record->p, SPEARMAN) : nullptr;
    }
    // The order matters: spearman() proves that the scene and its map exist before the map view is
    // asked about its round and tick.
    bool inGame() {
        return eng->activeSceneName() == "InGameScene" && spearman() && MapView::isInLastRoundAndTick();
    }
    // The mouse over the hex, in view.
    void pointAt(Int2D hex) {
        IG::S->mapView->cameraController->focusOn(Utils::coordToVec(hex, 0.0f),
                                                  CameraController::TransitionMode::INSTANT, 0.5f);
        // The camera gets a frame with its new focus before the hex is projected, since the screen
        // point depends on where the camera stands.
        eng->step(1.0f / 60.0f);
        const engine::Vector3 p = engine::Camera::main()->worldToScreenPoint(Utils::coordToVec(hex, 0.0f));
        eng->input().mouseMove({p.x, p.y});
    }
    // Down and up each get a frame of their own, so the key is seen as pressed in one frame and is
    // released again before the next press.
    void press(const std::string& key) {
        eng->input().key(key, true);
        eng->step(1.0f / 60.0f);
        eng->input().key(key, false);
        eng->step(1.0f / 60.0f);
    }
    static void click(SmartButton* b) { b->button()->click(); }
};

// A returned explorer, end to end: its button at scene start, the tap, the loot window, the collect.
TEST_F(DefaultRunEventBar, AReturnedExplorersButtonLootWindowAndCollect) {
    signInToGeneratedWorld();
    ASSERT_TRUE(runAtPace([&] { return inGame(); })) << eng->activeSceneName();
    json record = servers->actions()->record();
    // One explorer whose trip ended a minute before the engine's clock, so it counts as back
    // already. The position in chestLoot is the kind of chest: two of kind 0, none of kind 1, one
    // of kind 2.
    record["tuppi"] = {{{"id", 0},
                        {"xp", 0},
                        {"level", 0},
                        {"finishAt", eng->nowMs() - 60'000},
                        {"destination", "3-3"},
                        {"chestLoot", {2, 0, 1}}}};
    servers->actions()->setRecord(record);
    // A copy, because the player's chests change once the loot is collected.
    const std::vector<int32_t> chestsBefore = PlayerManager::getMyself().chests.value();

    eng->loadScene("GameLoadingScene");
    const EventBar::EventButton returned{EventBar::EventKind::TUPPES_RETURNED, 0};
    // The scene name alone could still be that of the old scene, so the button is the sign that
    // the edited record has arrived.
    ASSERT_TRUE(runAtPace([&] {
        return eng->activeSceneName() == "InGameScene" && IG::S && IG::S->eventBar &&
               IG::S->eventBar->findButton(returned);
    })) << eng->activeSceneName();
    EventBar& bar = *IG::S->eventBar;
    click(bar.findButton(returned));
    LootMenu& loot = *IG::S->lootMenu;
    ASSERT_TRUE(loot.isOpen());
    std::vector<std::string> counts;
    // No frame has run since the click, so children already marked destroyed are passed over. The
    // loot 2, 0, 1 gives the rows "2" and "1": a kind with no chests gets no row.
    for (engine::GameObject* chest : loot.chestListParent->children())
        if (!chest->isDestroyed()) counts.push_back(chest->child(1)->getComponent<engine::RichText>()->text);
    EXPECT_EQ(counts, (std::vector<std::string>{"2", "1"}));

    click(loot.collectButton);
    EXPECT_FALSE(loot.isOpen());
    ASSERT_TRUE(servers->worldServer().waitForRequests("collectTuppes", 1, std::chrono::seconds(10)));
    // The request reaching the server is not enough. The client's own record must show the result
    // too: loot gone and xp above the 0 it was given.
    ASSERT_TRUE(runAtPace([&] {
        return !PlayerManager::getMyself().tuppi.empty() && !PlayerManager::getMyself().tuppi[0].chestLoot &&
               PlayerManager::getMyself().tuppi[0].xp > 0;
    }));
    // Chests of 5, 1, 0 before would have to be 7, 1, 1 now.
    std::vector<int32_t> want = chestsBefore;
    want[0] += 2;
    want[2] += 1;
    EXPECT_EQ(PlayerManager::getMyself().chests, want);
    EXPECT_FALSE(bar.findButton(returned));
}

// The editor tool: the middle button logs the hex, keypad plus opens the unit panel, the panel sends
// "setUnit" only for a whole level and the world server places the unit, Return sends "runde" and the
// world reloads with the next round.
TEST_F(DefaultRunEventBar, TheEditorToolInspectsPlacesAUnitAndComputesTheNextRound) {
    const int64_t me = signInToGeneratedWorld();
    servers->devRoutes()->addDeveloper(me);
    ASSERT_TRUE(runAtPace([&] { return inGame(); })) << eng->activeSceneName();
    eng->app().isEditor = true;
    // Copied, so the later checks don't depend on the map entity staying alive.
    const Int2D hex = spearman()->p;
    pointAt(hex);

    std::ostringstream log;
    // The log is caught only around the click. The old buffer must go back before the local stream
    // dies, or std::clog would write into a destroyed buffer.
    std::streambuf* old = std::clog.rdbuf(log.rdbuf());
    eng->input().mouseButton(AdminController::MIDDLE_MOUSE_BUTTON, true);
    eng->step(1.0f / 60.0f);
    eng->input().mouseButton(AdminController::MIDDLE_MOUSE_BUTTON, false);
    eng->step(1.0f / 60.0f);
    std::clog.rdbuf(old);
    EXPECT_NE(log.str().find("Entities: "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("SPEARMAN"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Chunk: " + MapManager::oddrToChunkCoord(hex).toString()), std::string::npos)
        << log.str();

    MapViewCanvasController& canvas = *IG::S->mapViewCanvasController;
    engine::GameObject* panel = canvas.ADMINADMINADMIN->gameObject().parent();
    EXPECT_FALSE(panel->activeSelf());
    press(AdminController::KEYPAD_PLUS);
    EXPECT_TRUE(panel->activeSelf());
    auto* types = canvas.ADMINADMIN->getComponent<SelectableElementFrame>();
    types->selectThis(canvas.ADMINADMIN->child(3)->getComponent<IndexedSelectableElement>());
    // Not a whole number: the panel stays open and nothing goes out, which the count of exactly
    // one "setUnit" below confirms.
    canvas.ADMINADMINADMIN->setText("3a");
    canvas.ADMINSENDUNIT(true);
    EXPECT_TRUE(panel->activeSelf());
    canvas.ADMINADMINADMIN->setText("2");
    canvas.ADMINSENDUNIT(true);
    EXPECT_FALSE(panel->activeSelf());
    ASSERT_TRUE(servers->worldServer().waitForRequests("setUnit", 1, std::chrono::seconds(10)));
    EXPECT_EQ(servers->worldServer().requestCount("setUnit"), 1u);
    // The world server placed it, where the panel was opened.
    ASSERT_TRUE(runAtPace([&] { return !servers->devRoutes()->placedUnits().empty(); }))
        << servers->worldServer().requests("setUnit").at(0).body;
    // The hex under the mouse when the panel opened, then 3 for the child selected above and 2 for
    // the level typed.
    EXPECT_EQ(servers->devRoutes()->placedUnits(),
              (std::vector<testserver::DevRoutes::PlacedUnit>{{hex.x, hex.y, 3, 2, true}}));

    // Read before the key is pressed, as the reload replaces the state it comes from.
    const int32_t round = GameStateLoader::currState->current_GLOBAL_Round;
    press(AdminController::RETURN_KEY);
    ASSERT_TRUE(servers->worldServer().waitForRequests("runde", 1, std::chrono::seconds(10)));
    ASSERT_TRUE(runAtPace([&] {
        return eng->activeSceneName() == "InGameScene" && IG::S && GameStateLoader::currState &&
               GameStateLoader::currState->current_GLOBAL_Round == round + 1;
    })) << eng->activeSceneName();
}

// The player is a developer on the server here as well, and only the client's editor flag is left
// unset. So it is the client that must hold the keys back.
TEST_F(DefaultRunEventBar, WithoutTheEditorNoKeySendsAnything) {
    const int64_t me = signInToGeneratedWorld();
    servers->devRoutes()->addDeveloper(me);
    ASSERT_TRUE(runAtPace([&] { return inGame(); })) << eng->activeSceneName();
    pointAt(spearman()->p);
    press(AdminController::KEYPAD_PLUS);
    EXPECT_FALSE(IG::S->mapViewCanvasController->ADMINADMINADMIN->gameObject().parent()->activeSelf());
    press(AdminController::RETURN_KEY);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("runde"), 0u);
    EXPECT_EQ(servers->worldServer().requestCount("setUnit"), 0u);
}

}  // namespace
