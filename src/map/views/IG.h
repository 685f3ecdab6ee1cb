#pragma once

#include "core/net/ResponsibleBehaviour.h"

class SharedCanvasController;

// The registry of "InGameScene": S is the live instance while the in-game scene is loaded, null
// elsewhere, so shared code tests S to know whether that scene is loaded. In-game classes reach their
// peers only through S. So far it holds the HUD's shared canvas.
class IG : public ResponsibleBehaviour {
public:
    static inline IG* S = nullptr;

    SharedCanvasController* sharedCanvasController = nullptr;

    void awake() override;
    void onDestroy() override;
};
