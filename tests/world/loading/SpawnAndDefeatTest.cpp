#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "LoaderFixture.h"
#include "support/FramePump.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/TouchReader.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/physics/Layers.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "interaction/CivCard.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/SharedCanvasController.h"
#include "map/views/Aufblende.h"
#include "guidance/IG.h"
#include "testserver/ChunkActivity.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

// The in-game scene of a player who is choosing a spawn point or has been defeated, loaded from the
// local world server, and the ways on from there.
class SpawnAndDefeat : public LoaderFixture {
protected:
    // A generous bound for every wait here: instrumented builds on a loaded machine are slow.
    static constexpr std::chrono::seconds LONG{240};

    // One frame of engine time; a touch down and up in two of them is a tap.
    static constexpr float FRAME = 1.0f / 60.0f;

    void SetUp() override {
        LoaderFixture::SetUp();
        // The map's input hears fingers through the app's touch reader.
        g->touchReader = TouchReader::build(g->gameObject());
    }
    void TearDown() override {
        CivSelectMenu::selectedCiv = -1;
        LoaderFixture::TearDown();
    }

    // Frames of engine time until `done` holds or LONG of real time passed. The clock must move: a
    // request that got no answer in time is repeated after 3 s of engine time, which frames without
    // time never reach.
    bool runUntil(const std::function<bool()>& done) { return FramePump::until(*eng, done, LONG, FRAME); }
    static bool click(SmartButton* button) { return button->button()->click(); }
    static SharedCanvasController& hud() { return *IG::S->sharedCanvasController; }

    static engine::Vector3 screenPointOf(Int2D hex) {
        return engine::Camera::main()->worldToScreenPoint(Utils::coordToVec(hex, 0.0f));
    }
    // A finger on the hex's screen point reaches the map: on screen, away from its edges, and under no
    // part of the interface.
    bool tappable(Int2D hex) const {
        if (!engine::Camera::main()) return false;
        const engine::Vector3 p = screenPointOf(hex);
        const auto w = static_cast<float>(eng->app().screenWidth),
                   h = static_cast<float>(eng->app().screenHeight);
        if (!(p.z > 0 && p.x > 0.1f * w && p.x < 0.9f * w && p.y > 0.1f * h && p.y < 0.9f * h)) return false;
        const engine::Vector2 at{p.x, p.y};
        const engine::EventSystem* events = engine::EventSystem::current();
        if (events && !events->raycastAll(at).empty()) return false;
        engine::RaycastHit hit;
        return !TouchReader::raycast(at, hit, engine::Layers::getMask({"UI"}));
    }
    // A seen LAND hex that no entity stands on, as the world server sees it now, that a finger can tap.
    Int2D freeSeenLandHex() {
        const testserver::WorldGenerator w = world().world();
        const auto& ticks = w.rounds().back().ticks;
        const auto taken = testserver::ChunkActivity(w, me()).entitiesAt(
            w.currentRound(), static_cast<int32_t>(ticks.size()) - 1);
        for (const auto& [p, tile] : GameStateLoader::currState->tileStore.tiles) {
            if (tile.t != HexTerrain::LAND || tile.fR == -1 || !tappable(p)) continue;
            bool free = true;
            for (const auto& e : taken) free = free && e.value("p", "") != p.toText();
            if (free) return p;
        }
        ADD_FAILURE() << "no free seen LAND hex on screen";
        return {};
    }
    // A finger taps the hex: down and up again on its screen point, one frame each.
    void tap(Int2D hex) {
        const engine::Vector3 p = screenPointOf(hex);
        eng->input().touchDown(0, {p.x, p.y});
        eng->step(FRAME);
        eng->input().touchUp(0, {p.x, p.y});
        eng->step(FRAME);
    }
    // The map's chunks have loaded and the chunk worker has nothing left, so that leaving the scene
    // does not race a chunk job.
    void letTheMapSettle() {
        EXPECT_TRUE(runUntil([&] {
            return IG::S->aufblende->isReady() && G::S->myTaskManager->pendingChunkTaskCount() == 0;
        })) << "waited for the map's chunks to load and the chunk worker to run dry: chunk load reports "
            << IG::S->aufblende->reportCount() << ", chunk jobs " << G::S->myTaskManager->pendingChunkTaskCount();
        settle(std::chrono::milliseconds(300));  // the job the worker took last is not seen: let it end
    }
    std::string sceneAfterLeaving() {
        EXPECT_TRUE(runUntil([&] {
            return eng->activeSceneName() != "InGameScene" && eng->activeSceneName() != "GameLoadingScene";
        }));
        return eng->activeSceneName();
    }
};

TEST_F(SpawnAndDefeat, APlayerChoosesACivilisationAndASpawnHexAndComesBackSpawnedThere) {
    world().setStanding(me(), testserver::WorldStateRoutes::SELECTINGSPAWNPOINT);
    ASSERT_EQ(load(), "InGameScene");
    eng->step(0);
    letTheMapSettle();
    CivSelectMenu& menu = *IG::S->civSelectMenu;
    ASSERT_TRUE(menu.isOpen());
    ASSERT_TRUE(hud().chooseSpawnLocationConfirmButton->gameObject().activeInHierarchy());

    // Confirming with the menu closed unchosen opens it again and sends nothing.
    menu.close();
    EXPECT_TRUE(click(hud().chooseSpawnLocationConfirmButton));
    EXPECT_TRUE(menu.isOpen());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(requests("chooseSpawnTile"), 0u);

    ASSERT_TRUE(click(menu.cardsGrid->child(2)->getComponent<CivCard>()->selectCivButton));
    EXPECT_EQ(CivSelectMenu::selectedCiv, 1);
    EXPECT_FALSE(menu.isOpen());
    const Int2D hex = freeSeenLandHex();
    tap(hex);
    ASSERT_EQ(PlayerManager::getMyself().capitalPosition, hex);
    ASSERT_TRUE(click(hud().chooseSpawnLocationConfirmButton));
    EXPECT_FALSE(hud().chooseSpawnLocationConfirmButton->button()->interactable);

    ASSERT_TRUE(runUntil([&] { return eng->activeSceneName() == "GameLoadingScene"; }));
    ASSERT_TRUE(runUntil([&] {
        return eng->activeSceneName() == "InGameScene" && IG::S &&
               GameStateLoader::pendingBackgroundTaskCount() == 0;
    }));
    EXPECT_EQ(nlohmann::json::parse(lastBody("chooseSpawnTile")),
              (nlohmann::json{{"Item1", hex.toText()}, {"Item2", 1}}));
    EXPECT_EQ(GameStateLoader::currState->playerState, RemotePlayerState::SPAWNEDANDALIVE);
    EXPECT_EQ(PlayerManager::getMyself().capitalPosition, hex);
    EXPECT_EQ(PlayerManager::getMyself().civ, 1);
}

TEST_F(SpawnAndDefeat, ARefusedSpawnLeavesForTheWorldSelection) {
    world().setStanding(me(), testserver::WorldStateRoutes::SELECTINGSPAWNPOINT);
    ASSERT_EQ(load(), "InGameScene");
    eng->step(0);
    letTheMapSettle();
    // Civilisation 2 costs gems and is not mine.
    ASSERT_TRUE(click(IG::S->civSelectMenu->cardsGrid->child(3)->getComponent<CivCard>()->selectCivButton));
    ASSERT_EQ(CivSelectMenu::selectedCiv, 2);
    const Int2D hex = freeSeenLandHex();
    tap(hex);
    ASSERT_EQ(PlayerManager::getMyself().capitalPosition, hex);
    ASSERT_TRUE(click(hud().chooseSpawnLocationConfirmButton));
    EXPECT_EQ(sceneAfterLeaving(), "ServerSelectScene");
    EXPECT_EQ(requests("chooseSpawnTile"), 1u);
    EXPECT_EQ(world().standing(me()), testserver::WorldStateRoutes::SELECTINGSPAWNPOINT);
}

TEST_F(SpawnAndDefeat, ADefeatedPlayerLeavesThroughTheNotice) {
    world().setStanding(me(), testserver::WorldStateRoutes::DEFEAT);
    ASSERT_EQ(load(), "InGameScene");
    eng->step(0);
    letTheMapSettle();
    EXPECT_TRUE(hud().youHaveBeenDefeatedParent->activeSelf());
    EXPECT_TRUE(hud().youHaveBeenDefeatedNotification->activeSelf());
    EXPECT_FALSE(hud().youHaveBeenDefeatedOverlay->activeSelf());

    // A refusal keeps the player here with both buttons back.
    servers->worldServer().script("clearDeath", testserver::RouteScript::answer(429).count(1));
    ASSERT_TRUE(click(hud().clearDeathConfirmButton));
    EXPECT_FALSE(hud().clearDeathConfirmButton->button()->interactable);
    EXPECT_FALSE(hud().clearDeathSwitchToCasualConfirmButton->button()->interactable);
    ASSERT_TRUE(runUntil([&] { return hud().clearDeathConfirmButton->button()->interactable; }));
    EXPECT_TRUE(hud().clearDeathSwitchToCasualConfirmButton->button()->interactable);
    EXPECT_EQ(eng->activeSceneName(), "InGameScene");

    // The casual way.
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", worldId());
    ASSERT_TRUE(click(hud().clearDeathSwitchToCasualConfirmButton));
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("preferred_world_type"), 1);
    EXPECT_EQ(sceneAfterLeaving(), "ServerSelectScene");
    EXPECT_EQ(requests("clearDeath"), 2u);
    // Cleared: it reads as its default again.
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("last_played_server_instance_id"),
              SettingsManager::getDefaultGlobalDiskSetting("last_played_server_instance_id"));
    EXPECT_EQ(world().standing(me()), testserver::WorldStateRoutes::NOTSPAWNED);
}

}  // namespace
