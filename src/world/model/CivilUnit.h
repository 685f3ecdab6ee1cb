#pragma once

#include "world/model/IUnit.h"
#include "world/model/PlayerEntity.h"

// A settler, scout, hunter or fisher boat.
class CivilUnit : public PlayerEntity, public IUnit {
public:
    using EquippedItems = IUnit::EquippedItems;

    CivilUnit() = default;

    PlayerEntity& e() override { return *this; }
    const PlayerEntity& e() const override { return *this; }
    // m + the level's range; items do not change it.
    float getRange(const EquippedItems* items) const override;
    bool isOtherUnitOnSameField() const override { return s; }
    void setOtherUnitOnSameField(bool value) override { s = value; }
    bool isLoadedOnShip() const override { return b; }
    bool canWalkOnTerrain(const HexTile& tile) const override;
    EntitySceneObject* getUnitContainer() const override { return container; }

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    float m = 0;     // movement priority, as in MilitaryUnit
    bool s = false;  // another unit stands on the same hex
    bool b = false;  // loaded on a ship
};
