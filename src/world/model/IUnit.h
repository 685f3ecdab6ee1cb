#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class EntitySceneObject;
class PlayerEntity;
struct HexTile;

// A unit that moves over the map: a military unit, a transport ship or a civil unit.
class IUnit {
public:
    using EquippedItems = std::vector<std::pair<int32_t, int32_t>>;  // (item series id, level)

    virtual ~IUnit() = default;

    // Movement range this round; items (null: none) may add to it.
    virtual float getRange(const EquippedItems* items) const = 0;
    virtual bool isOtherUnitOnSameField() const = 0;
    virtual void setOtherUnitOnSameField(bool value) = 0;
    virtual bool isLoadedOnShip() const = 0;
    // The hex's terrain value equals the unit series' field type (0 water, 1 land).
    virtual bool canWalkOnTerrain(const HexTile& tile) const = 0;
    // The unit's scene object (null while it has none).
    virtual EntitySceneObject* getUnitContainer() const = 0;
    virtual PlayerEntity& e() = 0;
    virtual const PlayerEntity& e() const = 0;

protected:
    IUnit() = default;
    IUnit(const IUnit&) = default;
    IUnit& operator=(const IUnit&) = default;
};
