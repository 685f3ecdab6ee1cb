#pragma once

#include "map/InGameMap.h"

class CivSelectMenu;
class EventBar;
class LootMenu;
class MapViewCanvasController;
class MapViewInputController;
class MinimapMenu;
class PirateWindow;
class RuinenMenu;
class SharedCanvasController;
class UnitUpgradePopup;

// The interaction layer's part of the in-game registry: the map's input and canvas controllers and the
// windows over the map. S is the live one (null outside the in-game scene).
class InGameInteraction : public InGameMap {
public:
    static inline InGameInteraction* S = nullptr;

    SharedCanvasController* sharedCanvasController = nullptr;
    MapViewInputController* mapViewInputController = nullptr;
    MapViewCanvasController* mapViewCanvasController = nullptr;
    EventBar* eventBar = nullptr;
    RuinenMenu* ruinenMenu = nullptr;
    PirateWindow* pirateMenu = nullptr;
    MinimapMenu* minimapMenu = nullptr;
    LootMenu* lootMenu = nullptr;
    UnitUpgradePopup* unitUpgradePopup = nullptr;
    CivSelectMenu* civSelectMenu = nullptr;

    void awake() override;
    void onDestroy() override;
};
