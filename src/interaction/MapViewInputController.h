#pragma once

#include "map/views/UnitInputController.h"

// The world map's touch controller. So far the queries the map view, its hints and its path search
// ask: the map's extent, its tiles and entities, and my units' orders; nothing is selectable yet.
// Main thread.
class MapViewInputController final : public UnitInputController {
public:
    // The map's border of 3 hexes on each side is outside: 3 <= x, y < tiles_p_a - 3.
    static constexpr int32_t BORDER = 3;

    HexTile getTileOrDefault(Int2D hex) const override;
    bool isInMap(Int2D hex) const override;
    std::optional<MapArea> getMapArea() const override;
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override;
    PlayerEntity* getById(Int2D pos, int64_t id) const override;
    // The order of my unit record with the unit's id; null for a unit that is not mine.
    const UnitCommand* getCommandForUnit(const IUnit& unit) const override;
    PlayerEntity* getSelectedEntity() const override { return nullptr; }
    void resetAllSelections() override {}
    using UnitInputController::getAllEntitiesAt;
    using UnitInputController::getById;
};
