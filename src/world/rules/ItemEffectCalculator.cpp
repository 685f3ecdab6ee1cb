/*
 * Decides which item effects count in a given situation and adds them up. For a fight or a range,
 * each equipped item is looked up, the effects of its levels are filtered by their restrictions,
 * and those that pass are folded into one neutral effect. For display nothing is filtered; effects
 * with equal restrictions are merged instead. Both paths share addEffect, which sums values but
 * leaves restrictions alone. The overloads without tables or world use the global tables and the
 * installed context.
 */
#include "world/rules/ItemEffectCalculator.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/net/MyTaskManager.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

namespace {

// The series of an equipped item whose levels up to level the tables hold; null otherwise. Screens
// ask for the effects every frame, so each item the tables lack is reported once.
const ConfigManager::ItemSeries* knownItem(const ConfigManager::Tables& tables, int32_t seriesId,
                                           int32_t level) {
    // The index is checked on both sides, but a negative level passes for a known series. That is
    // harmless to getModificator, whose loop from 0 to level then does not run.
    const auto& all = tables.itemSeries;
    const ConfigManager::ItemSeries* series = seriesId >= 0 && static_cast<size_t>(seriesId) < all.size()
                                                  ? &all[static_cast<size_t>(seriesId)]
                                                  : nullptr;
    if (series && level < static_cast<int32_t>(series->level.size())) return series;
    // Kept for the life of the process and shared by all callers, hence the lock. The key includes
    // the level, so the same series at another missing level is reported again.
    static std::mutex lock;
    static std::set<std::pair<int32_t, int32_t>> reported;
    std::lock_guard hold(lock);
    if (reported.emplace(seriesId, level).second)
        MyTaskManager::reportException(ConfigManager::LookupError(
            "equipped item " + std::to_string(seriesId) + " at level " + std::to_string(level) +
            " is not in the item tables; it adds no effect"));
    return nullptr;
}

template <class T>
bool contains(const std::vector<T>& list, const T& v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Absent lists match each other only; present ones when they hold the same entries and as many.
template <class T>
bool listsMatch(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b) {
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    // Checked in both directions, because equal sizes alone do not rule out duplicates: {A, A} and
    // {A, B} pass the first check and fail the second. Order does not matter.
    return std::all_of(a->begin(), a->end(), [&](const T& v) { return contains(*b, v); }) &&
           std::all_of(b->begin(), b->end(), [&](const T& v) { return contains(*a, v); });
}

// The sum is formed in 64 bits, where it cannot overflow, and then clamped: the largest int32_t
// plus 1 stays the largest int32_t.
int32_t addSaturated(int32_t a, int32_t b) {
    return rulemath::saturate<int32_t>(static_cast<double>(int64_t{a} + int64_t{b}));
}

MilitaryClass combatClassOf(const ConfigManager::Tables& tables, const RuleEntity& e) {
    return tables.getUnitSeriesConfig(e.t).militaryunitgroup;
}

}  // namespace

// Shorthand for callers that work on the global tables and the installed world.
bool ItemEffectCalculator::effectApplies(const Effect& effect, const RuleEntity& me,
                                         const RuleEntity* enemy) {
    return effectApplies(ConfigManager::tables(), RulesContext::current(), effect, me, enemy);
}

bool ItemEffectCalculator::effectApplies(const ConfigManager::Tables& tables, const RulesContext& world,
                                         const Effect& effect, const RuleEntity& me,
                                         const RuleEntity* enemy) {
    // This flag overrides the other restrictions: age, class and tile are not looked at, and
    // without an enemy the effect does not apply.
    if (effect.only_and_always_against_barb) return enemy && enemy->isPirate();
    // The age limit binds units only; cities and pirate bases pass it.
    if (me.isUnit && ConfigManager::getZeitalter(tables, me.l, me.t) < effect.min_zeitalter) return false;
    // An absent list restricts nothing, while a present but empty one rejects every class.
    if (effect.restr_for && !contains(*effect.restr_for, combatClassOf(tables, me))) return false;
    // Without an enemy this restriction is skipped, so an effect aimed at certain classes still
    // counts, for example when a range is computed.
    if (enemy && effect.restr_against && !contains(*effect.restr_against, combatClassOf(tables, *enemy)))
        return false;
    if (effect.restr_starttile) {
        DiplomacyStatus status = world.getTileStatus(me.p, me.o);
        return contains(*effect.restr_starttile, status);
    }
    return true;
}

// Values are added, not multiplied: two effects with a meleedmg of 0.25 raise it by 0.5. The
// restrictions of from are not copied, so a caller that needs them must set them itself.
void ItemEffectCalculator::addEffect(Effect& into, const Effect& from) {
    into.healing += from.healing;
    into.meleedmg += from.meleedmg;
    into.rangeddmg += from.rangeddmg;
    into.armor = addSaturated(into.armor, from.armor);
    into.movementspeed = addSaturated(into.movementspeed, from.movementspeed);
    into.attackrange = addSaturated(into.attackrange, from.attackrange);

    if (from.special) {
        // The list is created only when there is something to merge, so an absent list stays
        // absent. Entries already present are not repeated.
        if (!into.special) into.special.emplace();
        for (const auto& s : *from.special) {
            if (!contains(*into.special, s)) into.special->push_back(s);
        }
    }

    if (from.bonus_multiplier) {
        if (!into.bonus_multiplier) into.bonus_multiplier.emplace();
        for (const auto& m : *from.bonus_multiplier) {
            auto& list = *into.bonus_multiplier;
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const auto& e) { return e.affected == m.affected; });
            // The first factor for a target is stored as it is; only later ones go through the sum
            // below.
            if (it == list.end()) {
                list.emplace_back(m.affected, m.factor);
            } else {
                // Factors combine by their distance from neutral: 1.2 and 1.1 give 1.3, -0.5 and -0.5 give 0.
                it->factor += m.factor >= 0 ? m.factor - 1 : m.factor + 1;
            }
        }
    }
}

ItemEffectCalculator::Effect ItemEffectCalculator::getModificator(const EquippedItems& equipped,
                                                                  const RuleEntity& me,
                                                                  const RuleEntity* enemy) {
    return getModificator(ConfigManager::tables(), RulesContext::current(), equipped, me, enemy);
}

ItemEffectCalculator::Effect ItemEffectCalculator::getModificator(const ConfigManager::Tables& tables,
                                                                  const RulesContext& world,
                                                                  const EquippedItems& equipped,
                                                                  const RuleEntity& me,
                                                                  const RuleEntity* enemy) {
    Effect result = Effect::getDefault();
    for (const auto& [seriesId, level] : equipped) {
        const ConfigManager::ItemSeries* found = knownItem(tables, seriesId, level);
        if (!found) continue;
        const auto& series = *found;
        // An item keeps the effects of its lower levels. knownItem has checked that each k is
        // within the levels held.
        for (int32_t k = 0; k <= level; ++k) {
            for (const Effect& effect : series.levelAt(k).effects) {
                if (effectApplies(tables, world, effect, me, enemy)) addEffect(result, effect);
            }
        }
    }
    return result;
}

std::vector<ItemEffectCalculator::Effect> ItemEffectCalculator::getCumulatedEffects(int32_t seriesId,
                                                                                    int32_t level) {
    std::vector<Effect> result;
    // Returns before the lookup, so a negative level yields an empty list whatever the series id.
    if (level < 0) return result;
    const auto& series = ConfigManager::getItemSeries(seriesId);
    for (int32_t k = 0; k <= level; ++k) {
        for (const Effect& effect : series.levelAt(k).effects) {
            // Entries are grouped by restrictions alone and keep the order in which each group
            // first appears.
            auto it = std::find_if(result.begin(), result.end(),
                                   [&](const Effect& e) { return restrictionsMatch(e, effect); });
            if (it != result.end()) {
                addEffect(*it, effect);
                continue;
            }
            // Starting from the neutral effect gives a new group the same base that getModificator
            // uses. The restrictions are copied by hand because the next effect is compared with
            // them; without that, groups would not be recognised.
            Effect merged = Effect::getDefault();
            addEffect(merged, effect);
            merged.restr_against = effect.restr_against;
            merged.restr_for = effect.restr_for;
            merged.restr_starttile = effect.restr_starttile;
            merged.only_and_always_against_barb = effect.only_and_always_against_barb;
            merged.min_zeitalter = effect.min_zeitalter;
            result.push_back(std::move(merged));
        }
    }
    return result;
}

float ItemEffectCalculator::armorToDamageFactor(int32_t armor) {
    // Armour 0 gives 1, 500 halves the damage and -250 doubles it. The limit has to be applied
    // before the division.
    const float a = static_cast<float>(std::max(armor, -499));
    return 1.f / (1.f + 0.002f * a);
}

// Serves as the grouping key of getCumulatedEffects, so the effects' values are ignored. A new
// kind of restriction belongs here, in the copy made there and in effectApplies.
bool ItemEffectCalculator::restrictionsMatch(const Effect& a, const Effect& b) {
    return a.only_and_always_against_barb == b.only_and_always_against_barb &&
           a.min_zeitalter == b.min_zeitalter && listsMatch(a.restr_against, b.restr_against) &&
           listsMatch(a.restr_for, b.restr_for) && listsMatch(a.restr_starttile, b.restr_starttile);
}
