#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/ItemEffectCalculator.h"
#include "world/rules/RulesContext.h"

// The forecast of one fight as the selected-unit panel shows it: for each side the base damage and every
// modifier that changes it, the damage each side deals and the health each side has before and after.
// It computes from what it is handed only (the rule tables, the world's diplomacy, tile owners and texts,
// the map around the fight and the two fighters' facts), so the world map and the campaign share it over
// their own tables. It changes nothing and sends nothing.
class FightPreview {
public:
    // What one side brings to the fight; the entity's owner fills it from the entity record.
    struct Fighter {
        RuleEntity entity;                               // hit points and maximum included
        int32_t meleeDamage = 0;                         // getMeleeDamage of the entity
        int32_t rangeDamage = 0;                         // getRangeDamage; 0 for what cannot shoot
        bool isEnemy = false;                            // hostile to me (the attacked side only)
        ItemEffectCalculator::EquippedItems ownerItems;  // the equipped items of the entity's owner
    };

    // The rules the forecast reads.
    struct Rules {
        const ConfigManager::Tables& tables;
        const RulesContext& world;  // diplomacy, tile owners and language texts
        const FightMap& map;        // flank units and terrain around the fight
    };

    struct Input {
        bool ranged = false;  // a ranged attack on `attackedHex`; else a melee move onto it
        Int2D attackedHex{};
        Fighter me;
        std::optional<Fighter> enemy;             // the first military entity on the hex; none: no target
        std::vector<int32_t> cityDefenderDamage;  // melee damage of each military unit on an enemy city's hex
    };

    // Which row template draws a row.
    enum class RowKind { BONUS, MISSING_HEALTH, ITEM_BONUS, BEING_BOMBED };
    enum class Tint { WHITE, GREEN, RED };
    struct Row {
        RowKind kind = RowKind::BONUS;
        std::string value;
        Tint tint = Tint::WHITE;
        std::string description;
        bool operator==(const Row&) const = default;
    };

    struct Result {
        std::vector<Row> mine, enemy;    // each grid's rows, top down
        bool meleeAgainstEnemy = false;  // a melee move onto a hostile entity: both sides strike
        int32_t myTotal = 0;             // damage I deal
        int32_t enemyTotal = 0;          // damage I take
        int32_t myHealth = 0, myHealthAfter = 0, myMaxHp = 0;
        int32_t enemyHealth = 0, enemyHealthAfter = 0, enemyMaxHp = 0;  // 0 without an enemy
    };

    // Throws ConfigManager::LookupError when the tables lack what the fight reads (as the rules do).
    static Result compute(const Rules& rules, const Input& input);
};
