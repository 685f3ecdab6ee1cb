#include "interaction/MapViewCanvasController.h"

#include <string>

#include "engine/ui/RichText.h"
#include "map/views/MapView.h"
#include "world/model/City.h"

void MapViewCanvasController::onTickChange() {
    if (!timelineLabel) return;
    // Ticks count from 1 on screen.
    timelineLabel->text = "round " + std::to_string(MapView::getCurrentRound()) + " tick " +
                          std::to_string(MapView::currentTick + 1) + "/" +
                          std::to_string(MapView::getTickCountOfCurrentRound()) +
                          (MapView::isInLastRoundAndTick() ? " live" : " replay");
}

void MapViewCanvasController::start() {
    onTickChange();
}

void MapViewCanvasController::showConquerOrDestroyDialog(const City& attacked) {
    conquerOrDestroyCityId = attacked.i;
}
