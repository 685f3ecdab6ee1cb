/*
 * Keeps the replay position, steps it through the known rounds and tells the rest of the map about
 * each step; the instance part sets up the camera, ambience and spawn vision. The position is a
 * pair of round index and tick, checked against the loaded state's ticks per round on each step.
 * Stepping and jumping end in onTickChange, whereas init sets the position without announcing it,
 * so listeners hear nothing from a load.
 */
#include "map/views/MapView.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "account/EditorLogin.h"
#include "account/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "engine/Transform.h"
#include "map/views/CameraController.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr const char* MAX_EVER_LOADED = "maxEverLoadedRoundIndex";

// Null while no world state is loaded. The map is sorted by round number, so a round's index is
// its place in that order: with rounds 3, 5 and 9 known, round 5 has index 1.
const std::map<int32_t, int32_t>* knownRounds() {
    auto* state = LoadedWorld::state();
    return state ? &state->ticksperRound : nullptr;
}

}  // namespace

// ---- timeline

int32_t MapView::getKnownRoundCount() {
    const auto* rounds = knownRounds();
    return rounds ? static_cast<int32_t>(rounds->size()) : 0;
}

int32_t MapView::getTickCountOfRoundIndex(int32_t index) {
    const auto* rounds = knownRounds();
    if (!rounds || index < 0 || index >= static_cast<int32_t>(rounds->size())) return 0;
    return std::max(1, std::next(rounds->begin(), index)->second);
}

int32_t MapView::getRoundIndexForRound(int32_t round) {
    const auto* rounds = knownRounds();
    if (!rounds) return -1;
    const auto it = rounds->find(round);
    return it == rounds->end() ? -1 : static_cast<int32_t>(std::distance(rounds->begin(), it));
}

int32_t MapView::getRoundForRoundIndex(int32_t index) {
    const auto* rounds = knownRounds();
    if (!rounds || index < 0 || index >= static_cast<int32_t>(rounds->size())) return -1;
    return std::next(rounds->begin(), index)->first;
}

bool MapView::isInLastRoundAndTick() {
    const int32_t count = getKnownRoundCount();
    return currentRoundIndex == count - 1 && currentTick == getTickCountOfRoundIndex(count - 1) - 1;
}

void MapView::init(bool forceSkipToLastTick) {
    const int32_t count = getKnownRoundCount();
    if (count == 0) {
        currentRoundIndex = 0;
        currentTick = 0;
        return;
    }
    const int32_t newest = count - 1;
    int32_t index = newest;
    if (!forceSkipToLastTick) {
        const nlohmann::json stored = SettingsManager::readWorldRemoteSetting(MAX_EVER_LOADED);
        // Clamped as a 64-bit value before it is narrowed, so a huge stored number ends at the
        // newest round and a negative one at 0. Anything but an integer keeps the newest round.
        if (stored.is_number_integer())
            index = static_cast<int32_t>(std::clamp<int64_t>(stored.get<int64_t>(), 0, newest));
    }
    currentRoundIndex = index;
    currentTick = getTickCountOfRoundIndex(index) - 1;
    // Must follow the read above; written first, it would make each unforced load start at the
    // newest round.
    if (!EditorLogin::dontKickUser) SettingsManager::writeWorldRemoteSetting(MAX_EVER_LOADED, newest);
}

void MapView::increaseTick() {
    // The count needs its own test: without known rounds the last-tick check compares the index
    // with -1 and answers false.
    if (isInLastRoundAndTick() || getKnownRoundCount() == 0) return;
    if (currentTick + 1 < getTickCountOfCurrentRound()) {
        ++currentTick;
    } else {
        // With rounds of 10 and 8 ticks, (0, 9) steps to (1, 0), and decreaseTick leads back to
        // (0, 9).
        ++currentRoundIndex;
        currentTick = 0;
    }
    onTickChange();
}

void MapView::decreaseTick() {
    if (currentTick > 0) {
        --currentTick;
    } else if (currentRoundIndex > 0) {
        --currentRoundIndex;
        // Reads the tick count of the round just stepped into, so the index has to be lowered
        // first.
        currentTick = getTickCountOfCurrentRound() - 1;
    } else {
        return;
    }
    onTickChange();
}

void MapView::jumpToPlayMode() {
    const int32_t count = getKnownRoundCount();
    // Without known rounds both values are held at 0, and the change is still announced.
    currentRoundIndex = std::max(0, count - 1);
    currentTick = std::max(0, getTickCountOfRoundIndex(count - 1) - 1);
    onTickChange();
}

void MapView::onTickChange() {
    if (InGameMap::S && InGameMap::S->mapView) InGameMap::S->mapView->resetInputSelections();
    onTickChanged.invoke();
    const MapHooks& h = MapHooks::installed;
    if (h.chunksTickChange) h.chunksTickChange();
    if (h.buffersTickChange) h.buffersTickChange();
    if (canvasTickChange) canvasTickChange();
}

// ---- as an entity view

void MapView::freeEntityContainer(Entity& entity) {
    if (MapHooks::installed.freeEntityContainer) MapHooks::installed.freeEntityContainer(entity);
}

void MapView::awake() {
    EntityContext::awake();
    auto* state = LoadedWorld::state();
    if (!cameraController || !state) return;
    const auto side = static_cast<float>(state->tiles_p_a);
    cameraController->minX = 0.0f;
    cameraController->minZ = 0.0f;
    // The bounds grow with the map's side: 100 tiles give a maxX of 2400.
    cameraController->maxX = side * 24.0f;
    cameraController->maxZ = Config::y_offset * side;
    cameraController->focusOn(Utils::coordToVec(PlayerManager::getMyself().capitalPosition, 0.0f),
                              CameraController::TransitionMode::INSTANT, -1.0f);
}

void MapView::onEnable() {
    EntityContext::onEnable();
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->startMapAmbient();
}

void MapView::start() {
    auto* state = LoadedWorld::state();
    if (!state || state->playerState != RemotePlayerState::SELECTINGSPAWNPOINT) return;
    const Int2D capital = PlayerManager::getMyself().capitalPosition;
    // A ring count beyond the map's side reaches nothing more of the map.
    const int32_t rings =
        std::clamp(ConfigManager::tables().spawnRingCount, 0, std::max(0, 2 * state->tiles_p_a));
    if (MapHooks::installed.fullVisionAround) MapHooks::installed.fullVisionAround(capital, rings);
}

void MapView::update(float dt) {
    EntityContext::update(dt);
    if (G::S && G::S->myTaskManager && cameraController)
        G::S->myTaskManager->setLastCamPosition(cameraController->transform().position());
    if (onBackToMapAction) {
        // Moved out and cleared before the call, so an action that sets a new one does not have it
        // wiped afterwards and it runs on a later frame.
        const auto action = std::move(onBackToMapAction);
        onBackToMapAction = nullptr;
        action();
    }
}
