#include "scenes/LayerHooks.h"

#include "guidance/TutorialManager.h"
#include "interaction/UnitCommandManager.h"
#include "map/views/MapView.h"
#include "world/loading/GameStateLoader.h"

namespace {

// ---- world loading: a loaded state goes to the tutorials, then the round timeline (at the newest tick
// while the player picks a spawn area or has not finished the first tutorial), then the unit orders.
void installWorldLoadingHooks() {
    GameStateLoader::handOverLoadedState = [](const GameStateLoader::State& state) {
        TutorialManager::init();
        MapView::init(state.playerState == GameStateLoader::RemotePlayerState::SELECTINGSPAWNPOINT ||
                      !TutorialManager::tutorialFinished(0));
        UnitCommandManager::init();
    };
}

}  // namespace

void installLayerHooks() {
    installWorldLoadingHooks();
}
