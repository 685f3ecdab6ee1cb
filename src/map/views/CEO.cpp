#include "map/views/CEO.h"

#include "core/app/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/streaming/MapManager.h"
#include "map/views/CameraController.h"
#include "map/views/IG.h"
#include "map/views/MapView.h"
#include "map/views/ViewManager.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/ResourceManager.h"

namespace {

constexpr int64_t NIGHT_BEFORE_ROUND_MS = 7'200'000;

}  // namespace

bool CEO::isNighttime() {
    const auto& state = GameStateLoader::currState;
    return state && state->id != -1 && state->nextRoundAt - Utils::Now() > NIGHT_BEFORE_ROUND_MS;
}

void CEO::slowSceneLeave(const std::string& sceneName, bool force) {
    if (newSceneName) return;
    if (G::S && G::S->myTaskManager) G::S->myTaskManager->clearChunkTasks();
    if (IG::S && IG::S->mapView && IG::S->mapView->cameraController) IG::S->mapView->cameraController->stop();
    MapManager::clearChunkTickChangeRequests();
    newSceneName = sceneName;
    forceSceneLeave = force;
}

bool CEO::isReadyForSceneLeave() const {
    return forceSceneLeave || !OverlayMenu::anyOpen(true);
}

void CEO::switchToMapView() {
    if (!IG::S || !IG::S->mapView) return;
    if (activeView) activeView->leaveView();
    activeView = IG::S->mapView;
    activeView->enterView();
}

CEO::ViewType CEO::getActiveViewType() const {
    return activeView && IG::S && activeView == IG::S->mapView ? ViewType::MAP : ViewType::CITY;
}

void CEO::onFullscreenMenu(bool open) {
    if (menuView) menuView->setActive(open);
    for (engine::GameObject* light : directionalLights)
        if (light) light->setActive(!open);
    if (mapViewCanvas) mapViewCanvas->setActive(!open);
    if (activeView && activeView->cameraController)
        activeView->cameraController->gameObject().setActive(!open);
}

// There is no ruins pop-up on the map yet.
void CEO::closeRuineIfOpen() {}

void CEO::awake() {
    OverlayMenuServices::setScene(this, lifeToken());
}

void CEO::start() {
    if (IG::S) activeView = IG::S->mapView;
}

void CEO::update(float dt) {
    if (!newSceneName) {
        ResourceManager::updateResourceStatistics(dt);
        const auto& state = GameStateLoader::currState;
        if (state && Utils::Now() > state->nextRoundAt - Config::SAFETY_PRE_ROUND_TIME_PADDING)
            slowSceneLeave("GameLoadingScene", false);
        if (!newSceneName) return;
    }
    if (!isReadyForSceneLeave()) return;
    OverlayMenu::closeAll();
    GameStateLoader::firstEntryInThisSession = false;
    if (G::S && G::S->mainSoundSystem) {
        const auto& state = GameStateLoader::currState;
        if (state && state->playerState == RemotePlayerState::SELECTINGSPAWNPOINT)
            G::S->mainSoundSystem->stopMusic();
        G::S->mainSoundSystem->stopAmbience();
    }
    engine().loadScene(*newSceneName);
}
