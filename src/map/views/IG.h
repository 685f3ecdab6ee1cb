#pragma once

#include "world/actions/InGameControllers.h"

class EventBar;
class MapView;
class SharedCanvasController;

// The registry of "InGameScene": S is the live instance while the in-game scene is loaded, null
// elsewhere, so shared code tests S to know whether that scene is loaded. In-game classes reach their
// peers only through S. So far it holds the HUD's shared canvas, the event bar and (from its world
// part) the player-action controllers.
class IG : public InGameControllers {
public:
    static inline IG* S = nullptr;

    MapView* mapView = nullptr;
    SharedCanvasController* sharedCanvasController = nullptr;
    EventBar* eventBar = nullptr;

    void awake() override;
    void onDestroy() override;
};
