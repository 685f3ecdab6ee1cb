#pragma once

#include <cstdint>

#include "world/model/IUnit.h"
#include "world/model/MilitaryPlayerEntity.h"

// A military land unit or warship on the map.
class MilitaryUnit : public MilitaryPlayerEntity, public IUnit {
public:
    using EquippedItems = MilitaryPlayerEntity::EquippedItems;

    MilitaryUnit() = default;

    // floor(g x the level's damage), with g = 1 + the civilisation's special-unit damage_bonus for a
    // special unit, else 1; in single precision.
    int32_t getMeleeDamage() const override;
    // floor(f x the level's hp), with f = 1 + the special unit's hp_bonus, else 1.
    int32_t getMaxHp() const override;
    int32_t getRangeDamage() const;

    // m + the level's range, plus the movementspeed of the items' effects (no enemy) when given.
    float getRange(const EquippedItems* items) const override;
    bool isOtherUnitOnSameField() const override { return s; }
    void setOtherUnitOnSameField(bool value) override { s = value; }
    bool isLoadedOnShip() const override { return b; }
    bool canWalkOnTerrain(const HexTile& tile) const override;
    EntitySceneObject* getUnitContainer() const override { return container; }
    PlayerEntity& e() override { return *this; }
    const PlayerEntity& e() const override { return *this; }

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    float m = 0;     // movement priority: a fraction added to the configured movement range
    bool s = false;  // another unit stands on the same hex
    bool b = false;  // loaded on a ship

protected:
    // 1 + the special unit's bonus picked by `bonusOf` when this is a special unit, else 1.
    float specialFactor(float (*bonusOf)(const ConfigManager::Civilization::SpecialUnit&)) const;
};
