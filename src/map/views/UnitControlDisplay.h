#pragma once

#include "engine/Component.h"

class PlayerEntity;

// The panel of the selected entity, shared by the world map and the campaign. So far the two
// notices of the map input (an entity was selected, the selection was cleared) and the entity shown.
class UnitControlDisplay : public engine::Component {
public:
    virtual void onEntitySelected(PlayerEntity& entity) { selectedUnit = &entity; }
    virtual void onEntityDeselect() { selectedUnit = nullptr; }

    PlayerEntity* selectedUnit = nullptr;  // the entity shown; null while nothing is selected
};
