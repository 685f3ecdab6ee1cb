#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "world/rules/ConfigManager.h"

class RulesContext;
struct RuleEntity;

// Sums the item effects that apply to one unit, city or pirate base in one situation into a single
// effect (ranges, the fight preview), merges the effects of one item for display, and turns armour into
// a damage factor. Reads the item tables of ConfigManager; main thread.
class ItemEffectCalculator {
public:
    using Effect = ConfigManager::ItemSeries::Item::Effect;
    using EquippedItems = std::vector<std::pair<int32_t, int32_t>>;  // (item series id, level)

    // The neutral effect plus every applying effect of every equipped item's levels 0 to its level.
    // enemy is null when no fight is involved (ranges). An equipped item whose series or level the
    // tables do not hold adds nothing; it is reported the first time it is met.
    static Effect getModificator(const EquippedItems& equipped, const RuleEntity& me,
                                 const RuleEntity* enemy);
    // The same on the given tables, with the tile owners from the given world.
    static Effect getModificator(const ConfigManager::Tables& tables, const RulesContext& world,
                                 const EquippedItems& equipped, const RuleEntity& me,
                                 const RuleEntity* enemy);
    static void addEffect(Effect& into, const Effect& from);
    // The effects of levels 0 to level, one entry per distinct set of restrictions; empty below level 0.
    static std::vector<Effect> getCumulatedEffects(int32_t seriesId, int32_t level);
    // 1 / (1 + 0.002 x armour). Armour of -500 or less would divide by zero or flip the sign; it counts
    // as -499 (a factor of 500).
    static float armorToDamageFactor(int32_t armor);

    // Whether the effect applies to me against enemy (or with no enemy).
    static bool effectApplies(const Effect& effect, const RuleEntity& me, const RuleEntity* enemy);
    static bool effectApplies(const ConfigManager::Tables& tables, const RulesContext& world,
                              const Effect& effect, const RuleEntity& me, const RuleEntity* enemy);
    // Same pirate-only flag, same age and the same three restriction lists (as sets, absent != empty).
    static bool restrictionsMatch(const Effect& a, const Effect& b);
};
