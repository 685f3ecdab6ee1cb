#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/net/ResponsibleBehaviour.h"
#include "world/rules/ConfigManager.h"

class BuildingController;
class CraftingController;
class FlagController;
class GoldenPassController;
class RealtimeCity;
class ResearchController;
class TuppesController;
class UnitTrainController;

// The world's part of the in-game registry: the player-action controllers of "InGameScene", and the
// owner of the requests that the world's facades send while that scene is loaded. The in-game
// registry `IG` derives from it; current is the live one (null outside the in-game scene), so the
// world layer reaches the scene's controllers without knowing the layers above it.
class InGameControllers : public ResponsibleBehaviour {
public:
    static inline InGameControllers* current = nullptr;

    BuildingController* buildingController = nullptr;
    ResearchController* researchController = nullptr;
    CraftingController* craftingController = nullptr;
    FlagController* flagController = nullptr;
    GoldenPassController* goldenPassController = nullptr;
    TuppesController* tuppesController = nullptr;
    UnitTrainController* unitTrainController = nullptr;

    // What the world's controllers and facades tell the in-game screens, which come in higher layers.
    // installLayerHooks() fills them; an empty hook does nothing. Main thread.
    struct Hooks {
        // The event bar of the loaded in-game scene.
        std::function<void(const RealtimeCity& city)> showBuildingQueueFinishedEvent;
        std::function<void(int32_t researchId)> showResearchFinishedEvent;
        std::function<void()> resetEventQueue;
        // Whether the bar shows the explorer's button; none while there is no bar.
        std::function<std::optional<bool>(int32_t explorerId)> isTuppesDisplayed;
        std::function<void(int32_t explorerId)> displayTuppesEvent;
        // The HUD's point label, after my points changed.
        std::function<void()> updateRankPointDisplay;
        // The season pass: points of a finished action, and the claimable mark.
        std::function<void(ConfigManager::GoldenPassLootConfig::GoldenPassActionType)> pointQuestDone;
        std::function<void()> updateLootAvailableIndicator;
        // The HUD counts a change of a global storage by `difference`.
        std::function<void(GlobalResource res, float difference)> rattleResource;
    };
    static inline Hooks hooks;

    void awake() override;
    void onDestroy() override;
};
