#pragma once

#include "core/net/ResponsibleBehaviour.h"

class BuildingController;
class CraftingController;
class EventBar;
class FlagController;
class GoldenPassController;
class ResearchController;
class SharedCanvasController;
class TuppesController;
class UnitTrainController;

// The registry of "InGameScene": S is the live instance while the in-game scene is loaded, null
// elsewhere, so shared code tests S to know whether that scene is loaded. In-game classes reach their
// peers only through S. So far it holds the HUD's shared canvas, the event bar and the player-action
// controllers.
class IG : public ResponsibleBehaviour {
public:
    static inline IG* S = nullptr;

    SharedCanvasController* sharedCanvasController = nullptr;
    EventBar* eventBar = nullptr;

    // The player-action controllers.
    BuildingController* buildingController = nullptr;
    ResearchController* researchController = nullptr;
    CraftingController* craftingController = nullptr;
    FlagController* flagController = nullptr;
    GoldenPassController* goldenPassController = nullptr;
    TuppesController* tuppesController = nullptr;
    UnitTrainController* unitTrainController = nullptr;

    void awake() override;
    void onDestroy() override;
};
