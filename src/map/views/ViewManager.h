#pragma once

#include "core/net/ResponsibleBehaviour.h"

class CameraController;

// Base of the two views of the in-game scene (the world map and the inside of a city): one is shown
// at a time, and each has its own camera rig. Main thread.
class ViewManager : public ResponsibleBehaviour {
public:
    // Activates the view's own object, so that its enable steps run.
    virtual void enterView();
    // Deactivates the view's own object, then activates the object of its camera rig again, whatever
    // a full-screen menu did to it.
    virtual void leaveView();

    CameraController* cameraController = nullptr;  // set when the scene is built

    // The views' night look: a world is loaded and its next round is more than 2 hours away
    // (CEO::isNighttime).
    static bool isNighttime();
};
