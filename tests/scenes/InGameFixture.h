/*
 * Builds a playable in-game scene for tests, with a loaded world and one player, and clears the
 * global state again at the end. The order matters: the app-wide object and the world state must
 * exist before the scene is loaded, since its start uses them. Tests then change the world through
 * me and advance time through eng.
 */
#pragma once

#include <memory>
#include <string>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/StackedActivate.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "guidance/TutorialManager.h"
#include "interaction/CivSelectMenu.h"
#include "map/views/CEO.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "scenes/InGameScene.h"
#include "scenes/LayerHooks.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"

constexpr int64_t ME = 7;

// The app-wide object, a loaded world in the given player state with its next round untilRoundMs
// away, then "InGameScene" up to its first frame.
struct InGame {
    std::shared_ptr<LocalMe> me = std::make_shared<LocalMe>();
    engine::Engine eng;
    // Both stay null until the scene's builder below has run.
    StackedActivate* hiddenOnDeath = nullptr;
    StackedActivate* hiddenOnSpawnSelect = nullptr;

    // pastTheTutorials: every tutorial stored as done, as for a player who has played them (else the
    // stored stages stay as the test set them).
    InGame(RemotePlayerState playerState, int64_t untilRoundMs, int32_t civ = 0, bool pastTheTutorials = true) {
        if (pastTheTutorials)
            TutorialManager::tutorialStages.assign(TutorialManager::TUTORIAL_COUNT, TutorialManager::DONE_STAGE);
        installLayerHooks();
        // The app-wide parts the scene start uses.
        engine::GameObject* keep = eng.createObject("KeepAlive_G");
        // Loading the scene would otherwise destroy this object and the app-wide parts on it.
        eng.dontDestroyOnLoad(keep);
        G* g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->soundStorage = SoundStorage::build(*keep);
        g->mainSoundSystem = MainSoundSystem::build(*keep);
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(ME);
        auto state = std::make_shared<GameStateLoader::State>();
        state->id = 3;
        state->playerState = playerState;
        state->tiles_p_a = 100;
        state->nextRoundAt = eng.nowMs() + untilRoundMs;
        state->ticksperRound = {{5, 17}, {6, 17}};
        state->current_GLOBAL_Round = 6;
        me->playerId = ME;
        me->civ = civ;
        me->capitalPosition = {50, 50};
        // The world shares this object with me, so what a test changes there is changed in the
        // world too.
        state->players.insert_or_assign(ME, me);
        GameStateLoader::currState = state;
        MapView::currentRoundIndex = 1;
        MapView::currentTick = 16;
        // The builder keeps a raw pointer to this fixture, so the fixture must stay at its
        // address.
        eng.registerScene("InGameScene", [this](engine::Engine& e) {
            IG* ig = InGameScene::build(e);
            hiddenOnDeath = StackedActivate::build(*e.createObject("DeathHidden"));
            hiddenOnSpawnSelect = StackedActivate::build(*e.createObject("SpawnHidden"));
            ig->ceo->deactivateOnDeath = {hiddenOnDeath};
            ig->ceo->deactivateOnSpawnSelect = {hiddenOnSpawnSelect};
        });
        eng.loadScene("InGameScene");
        // Frames of zero length let the scene start without using up any of untilRoundMs.
        eng.step(0.0f);
        eng.step(0.0f);
    }
    // The body runs before eng is destroyed, so menus close while their objects still exist. The
    // statics outlive the fixture and are reset for the next test.
    ~InGame() {
        OverlayMenu::closeAll();
        GameStateLoader::currState.reset();
        TutorialManager::tutorialStages.assign(TutorialManager::TUTORIAL_COUNT, 0);
        CivSelectMenu::selectedCiv = -1;
    }
};
