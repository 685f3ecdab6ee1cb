#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LoaderFixture.h"
#include "core/app/G.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "interaction/CivCard.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/MapViewInputController.h"
#include "interaction/SharedCanvasController.h"
#include "map/streaming/Aufblende.h"
#include "map/views/IG.h"
#include "testserver/ChunkActivity.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

// The in-game scene of a player who is choosing a spawn point or has been defeated, loaded from the
// local world server, and the ways on from there.
class SpawnAndDefeat : public LoaderFixture {
protected:
    // The instrumented builds load the map slowly, over a minute on a loaded machine; every wait here
    // may take this long.
    static constexpr std::chrono::seconds LONG{240};

    void TearDown() override {
        CivSelectMenu::selectedCiv = -1;
        LoaderFixture::TearDown();
    }

    static bool click(SmartButton* button) { return button->button()->click(); }
    static SharedCanvasController& hud() { return *IG::S->sharedCanvasController; }

    // A seen LAND hex that no entity stands on, as the world server sees it now.
    Int2D freeSeenLandHex() {
        const testserver::WorldGenerator w = world().world();
        const auto& ticks = w.rounds().back().ticks;
        const auto taken = testserver::ChunkActivity(w, me()).entitiesAt(
            w.currentRound(), static_cast<int32_t>(ticks.size()) - 1);
        for (const auto& [p, tile] : GameStateLoader::currState->tileStore.tiles) {
            if (tile.t != HexTerrain::LAND || tile.fR == -1) continue;
            bool free = true;
            for (const auto& e : taken) free = free && e.value("p", "") != p.toText();
            if (free) return p;
        }
        ADD_FAILURE() << "no free seen LAND hex";
        return {};
    }
    void tap(Int2D hex) {
        MapViewInputController* input = IG::S->mapViewInputController;
        input->tapIntercept(hex, input->getAllEntitiesAt(hex), input->getAllMapEntitiesAt(hex));
    }
    // The map's chunks have loaded and the chunk worker has nothing left, so that leaving the scene
    // does not race a chunk job.
    void letTheMapSettle() {
        EXPECT_TRUE(waitFor(
            "the map's chunks to load and the chunk worker to run dry",
            [&] { return IG::S->aufblende->isReady() && G::S->myTaskManager->pendingChunkTaskCount() == 0; },
            LONG))
            << "chunk load reports " << IG::S->aufblende->reportCount() << ", chunk jobs "
            << G::S->myTaskManager->pendingChunkTaskCount();
        settle(std::chrono::milliseconds(300));  // the job the worker took last is not seen: let it end
    }
    std::string sceneAfterLeaving() {
        EXPECT_TRUE(pumpUntil(
            [&] {
                return eng->activeSceneName() != "InGameScene" &&
                       eng->activeSceneName() != "GameLoadingScene";
            },
            LONG));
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

    ASSERT_TRUE(pumpUntil([&] { return eng->activeSceneName() == "GameLoadingScene"; }, LONG));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return eng->activeSceneName() == "InGameScene" && IG::S &&
                   GameStateLoader::pendingBackgroundTaskCount() == 0;
        },
        LONG));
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
    CivSelectMenu::selectedCiv = 2;
    tap(freeSeenLandHex());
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
    ASSERT_TRUE(pumpUntil([&] { return hud().clearDeathConfirmButton->button()->interactable; }, LONG));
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
