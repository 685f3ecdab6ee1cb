#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/types/WorldEnums.h"
#include "world/model/PlayerEntity.h"

struct RuleEntity;

// An entity that fights: military units and ships, cities and pirate bases.
class MilitaryPlayerEntity : public PlayerEntity {
public:
    using MilitaryClass = ::MilitaryClass;
    using EquippedItems = std::vector<std::pair<int32_t, int32_t>>;  // (item series id, level)

    virtual int32_t getMeleeDamage() const = 0;
    virtual int32_t getMaxHp() const = 0;

    int32_t getHp() const { return h; }
    // The series' militaryunitgroup.
    MilitaryClass getCombatClass() const;
    bool isRangedAttack() const;
    // The level's attackrange, plus the attackrange of the items' effects (no enemy) when items are given.
    int32_t getAttackRange(const EquippedItems* items) const;

    // The facts the fight and item rules read of this entity.
    RuleEntity toRuleEntity() const;

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    int32_t h = 0;  // current hit points

protected:
    MilitaryPlayerEntity() = default;
    MilitaryPlayerEntity(const MilitaryPlayerEntity&) = default;
    MilitaryPlayerEntity& operator=(const MilitaryPlayerEntity&) = default;
};
