/*
 * Runs the scene from its start to its exit. start() sets up the view, music, menus and night look
 * from the loaded world's state. The view switches keep activeView current, and onFullscreenMenu()
 * uses it to find the camera to hide. slowSceneLeave() only records the wish in newSceneName;
 * update() acts on it once isReadyForSceneLeave() agrees. Calls into the hooks are guarded, so an
 * empty one is skipped or replaced by a default.
 */
#include "map/views/CEO.h"

#include <stdexcept>

#include "account/IAPManager.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/StackedActivate.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Light.h"
#include "map/views/Aufblende.h"
#include "map/views/AdminController.h"
#include "map/views/CameraController.h"
#include "map/views/CityView.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "map/views/MapView.h"
#include "map/views/ViewManager.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"

namespace {

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// My civilisation; -1 (none) when my record is missing, which is reported.
int32_t myCiv() {
    try {
        return PlayerManager::getMyself().civ;
    } catch (const std::runtime_error& e) {
        // The error is turned into -1 here so that a missing record costs only the civilisation's
        // music track and not the rest of the scene start.
        report(std::string("CEO: ") + e.what());
        return -1;
    }
}

}  // namespace

bool CEO::isNighttime() {
    return ViewManager::isNighttime();
}

void CEO::slowSceneLeave(const std::string& sceneName, bool force) {
    // The first request also fixes the force flag: a later forced request cannot speed up one that
    // is waiting for a menu.
    if (newSceneName) return;
    if (G::S && G::S->myTaskManager) G::S->myTaskManager->clearChunkTasks();
    if (InGameMap::S && InGameMap::S->mapView && InGameMap::S->mapView->cameraController)
        InGameMap::S->mapView->cameraController->stop();
    if (MapHooks::installed.clearChunkTickChangeRequests) MapHooks::installed.clearChunkTickChangeRequests();
    newSceneName = sceneName;
    forceSceneLeave = force;
}

bool CEO::isReadyForSceneLeave() const {
    return forceSceneLeave || !OverlayMenu::anyOpen(true);
}

namespace {

bool switchAllowed(CEO::ViewType view) {
    // An empty hook allows the switch. A refusal shows its warning here, so callers just return.
    if (!CEO::hooks.isSwitchToViewAllowed || CEO::hooks.isSwitchToViewAllowed(view)) return true;
    OverlayMenuServices::showTutorialBlockedFeatureWarning();
    return false;
}

}  // namespace

void CEO::switchToCityView(const RealtimeCity& city) {
    // All checks come before leaveView(), so a refused switch leaves the current view untouched.
    if (!InGameMap::S || !InGameMap::S->cityView || !switchAllowed(ViewType::CITY)) return;
    // Before the director's start the scene shows the map, which must go as well.
    if (ViewManager* shown = activeView ? activeView : InGameMap::S->mapView; shown && shown != InGameMap::S->cityView)
        shown->leaveView();
    // Set before enterView(), so the city view is entered with the right city already selected.
    InGameMap::S->cityView->setSelectedCity(city.i);
    activeView = InGameMap::S->cityView;
    activeView->enterView();
}

void CEO::switchToMapView() {
    if (!InGameMap::S || !InGameMap::S->mapView || !switchAllowed(ViewType::MAP)) return;
    // Unlike the city switch, this makes no exception for the target view: an active map view is
    // left and entered again.
    if (activeView) activeView->leaveView();
    activeView = InGameMap::S->mapView;
    activeView->enterView();
}

CEO::ViewType CEO::getActiveViewType() const {
    // Without an active view or a map registry the answer is CITY, so CITY alone does not prove
    // that the city view is shown.
    return activeView && InGameMap::S && activeView == InGameMap::S->mapView ? ViewType::MAP : ViewType::CITY;
}

void CEO::onFullscreenMenu(bool open) {
    if (menuView) menuView->setActive(open);
    for (engine::Light* light : directionalLights)
        if (light) light->gameObject().setActive(!open);
    if (mapViewCanvas) mapViewCanvas->setActive(!open);
    if (InGameMap::S && InGameMap::S->cityView && InGameMap::S->cityView->canvas)
        InGameMap::S->cityView->canvas->setActive(!open);
    // Goes through the view active at the time of the call, so activeView must be current when the
    // menu notice arrives.
    if (activeView && activeView->cameraController)
        activeView->cameraController->gameObject().setActive(!open);
}

void CEO::closeRuineIfOpen() {
    if (hooks.closeRuineIfOpen) hooks.closeRuineIfOpen();
}

void CEO::awake() {
    OverlayMenuServices::setScene(this, lifeToken());
}

CEO::CEO() = default;
CEO::~CEO() = default;

void CEO::start() {
    // The subscription lives in a member; dropping the returned value would end it at once.
    purchaseComplete = IAPManager::onPurchaseComplete.subscribe(PlayerManager::refetchMyself);
    if (InGameMap::S) activeView = InGameMap::S->mapView;
    if (InGameMap::S && InGameMap::S->aufblende) InGameMap::S->aufblende->gameObject().setActive(true);
    adminController = std::make_unique<AdminController>(engine(), [] {
        // Looks the director up again when the callback runs instead of capturing this, as the
        // callback fires only after a request has been answered.
        if (InGameMap::S && InGameMap::S->ceo) InGameMap::S->ceo->slowSceneLeave("GameLoadingScene", false);
    });
    auto* state = LoadedWorld::state();
    // Without a loaded world the start ends here, with the map view, cover and admin tool in place
    // but no music, menus or night look.
    if (!state) return;
    const RemotePlayerState playerState = state->playerState;
    MainSoundSystem* sound = G::S ? G::S->mainSoundSystem : nullptr;
    if (sound) {
        // My civilisation's track, when my civilisation has one.
        const engine::AudioClip* civTrack = nullptr;
        const int32_t civ = myCiv();
        if (G::S->soundStorage) {
            const auto& tracks = G::S->soundStorage->civSoundTracks;
            // The sign is tested before the cast, since a negative civ would become a huge index.
            // With 4 tracks, civ 3 is the last valid one and civ 4 is reported.
            if (civ >= 0 && static_cast<size_t>(civ) < tracks.size()) {
                // A civ of -1 is skipped because myCiv() has already reported it.
                civTrack = &tracks[static_cast<size_t>(civ)];
            } else if (civ != -1) {
                report("CEO: no civilisation track for civ " + std::to_string(civ));
            }
        }
        // A null track is passed on when there is no sound storage or no fitting track.
        sound->initMapMusicTracks(civTrack);
        // An empty hook counts as an unfinished tutorial, so the music does not start here.
        const bool tutorialDone = hooks.tutorialFinished && hooks.tutorialFinished(0);
        if (tutorialDone && playerState != RemotePlayerState::SELECTINGSPAWNPOINT) sound->startMapMusic();
    }
    if (playerState == RemotePlayerState::DEFEAT) {
        for (StackedActivate* hidden : deactivateOnDeath)
            if (hidden) hidden->deactivate();
    } else if (playerState == RemotePlayerState::SELECTINGSPAWNPOINT) {
        for (StackedActivate* hidden : deactivateOnSpawnSelect)
            if (hidden) hidden->deactivate();
        const int32_t civ = hooks.selectedCiv ? hooks.selectedCiv() : -1;
        // The menu opens only while no civilisation is picked; the spawn panel is shown either
        // way.
        if (civ == -1 && hooks.openCivSelectMenu) hooks.openCivSelectMenu();
        if (hooks.showSpawnChoicePanel) hooks.showSpawnChoicePanel();
    }
    if (isNighttime()) showNightLook();
    if (hooks.setUpMenusOnce) hooks.setUpMenusOnce();
    if (playerState == RemotePlayerState::SPAWNEDANDALIVE && hooks.initMinimap) hooks.initMinimap();
}

void CEO::showNightLook() {
    engine::RenderSettings& look = engine().scene().renderSettings;
    look.ambientLight = NIGHT_COLOUR;
    look.subtractiveShadowColor = NIGHT_COLOUR;
    for (engine::Light* light : directionalLights) {
        if (!light) continue;
        light->intensity = 0.4f;
        light->shadows = engine::Light::Shadows::NONE;
    }
    // Changes the material registered with the engine, so whatever draws with it gets the darker
    // fog.
    if (G::S && G::S->prefabStorage)
        engine().materials().get(G::S->prefabStorage->noVisionFoWMaterial).setFloat("brightness", 0.5f);
}

void CEO::update(float dt) {
    if (!newSceneName) {
        ResourceManager::updateResourceStatistics(dt);
        if (adminController && engine().app().isEditor) adminController->update(dt);
        auto* state = LoadedWorld::state();
        // With a padding of 1,000 ms and a round due at 500,000, the leave is asked for once the
        // clock passes 499,000.
        if (state && Utils::Now() > state->nextRoundAt - Config::SAFETY_PRE_ROUND_TIME_PADDING)
            slowSceneLeave("GameLoadingScene", false);
        // A request made by the admin tool or the timer above falls through, so the leave can be
        // tried in this same call.
        if (!newSceneName) return;
    }
    if (!isReadyForSceneLeave()) return;
    // A forced leave skips the menu check, so menus may still be open at this point.
    OverlayMenu::closeAll();
    GameStateLoader::firstEntryInThisSession = false;
    if (G::S && G::S->mainSoundSystem) {
        auto* state = LoadedWorld::state();
        // Map music is left running for the other player states, while ambience stops in each
        // case.
        if (state && state->playerState == RemotePlayerState::SELECTINGSPAWNPOINT)
            G::S->mainSoundSystem->stopMusic();
        G::S->mainSoundSystem->stopAmbience();
    }
    // newSceneName stays set, so further leave requests are still ignored until this director is
    // gone.
    engine().loadScene(*newSceneName);
}
