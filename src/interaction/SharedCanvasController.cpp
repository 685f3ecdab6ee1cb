#include "interaction/SharedCanvasController.h"

#include "core/geometry/Utils.h"
#include "world/model/PlayerManager.h"

void SharedCanvasController::updateRankPointDisplay() {
    rankPointLabel = Utils::roundValue(static_cast<float>(PlayerManager::getMyself().rank_points), false);
}
