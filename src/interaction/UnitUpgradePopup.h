#pragma once

#include <cstdint>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}
class PlayerEntity;
class SmartButton;
class SmartText;

// Confirms the upgrade of a map unit to its next level and shows what it costs
// (InGameInteraction::S->unitUpgradePopup). Opened from the map canvas's upgrade button; refilled on every
// opening.
class UnitUpgradePopup final : public OverlayMenu {
public:
    // Fills the pop-up for the unit and opens it. A unit whose series has no next level keeps the
    // pop-up closed (reported).
    void open(const PlayerEntity& unit);
    // The confirm button: the UPGRADE order of the selected unit, then closed.
    void confirmUpgrade();

    // A closed pop-up under menus, with its confirm button bound; also makes the cost element's
    // template when the engine does not know it yet.
    static UnitUpgradePopup* build(engine::GameObject& menus);

    // ---- set when the scene is built
    SmartText* infoText = nullptr;
    engine::GameObject* costParent = nullptr;
    SmartButton* confirmButton = nullptr;

    int32_t waitingForResourcesCount = 0;  // costs I cannot pay now
};
