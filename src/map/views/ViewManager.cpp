/*
 * Shows or hides a view through its own object's active flag, and derives night from the time
 * left.
 */
#include "map/views/ViewManager.h"

#include "engine/GameObject.h"
#include "core/geometry/Utils.h"
#include "map/views/CameraController.h"
#include "world/model/LoadedWorld.h"

namespace {

constexpr int64_t NIGHT_BEFORE_ROUND_MS = 7'200'000;

}  // namespace

bool ViewManager::isNighttime() {
    auto* state = LoadedWorld::state();
    // Strictly more: with exactly 7'200'000 ms left it is day, as with id -1.
    return state && state->id != -1 && state->nextRoundAt - Utils::Now() > NIGHT_BEFORE_ROUND_MS;
}

void ViewManager::enterView() {
    gameObject().setActive(true);
}

void ViewManager::leaveView() {
    gameObject().setActive(false);
    if (cameraController) cameraController->gameObject().setActive(true);
}
