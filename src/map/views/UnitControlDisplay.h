#pragma once

#include "engine/Component.h"

class PlayerEntity;
struct UnitCommand;

// The panel of the selected entity, shared by the world map and the campaign. So far the notices of
// the map input (an entity was selected, the selection was cleared, the selected unit's order was
// drawn) and the entity shown.
class UnitControlDisplay : public engine::Component {
public:
    virtual void onEntitySelected(PlayerEntity& entity) { selectedUnit = &entity; }
    virtual void onEntityDeselect() { selectedUnit = nullptr; }
    // The order drawn for the selected unit (a planned one while the finger draws it).
    virtual void displayUnitCommand(const UnitCommand& /*command*/) {}

    PlayerEntity* selectedUnit = nullptr;  // the entity shown; null while nothing is selected
};
