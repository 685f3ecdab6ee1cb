/*
 * Builds the rows and totals that forecast a fight. When there is a target to reckon with, the
 * item effects of both sides are worked out first, each against the other, because the fight
 * modifiers take them as input. Modifiers are then added as shares of the bare base damage, and
 * only afterwards is each sum scaled by health, items and armour. Rows are appended in step with
 * the arithmetic, so a change to one has to be made in the other. The enemy's rows wait in a list
 * of their own until its base row has been placed.
 */
#include "world/rules/FightPreview.h"

#include "core/geometry/Utils.h"
#include "world/rules/RuleMath.h"

namespace {

using Effect = ItemEffectCalculator::Effect;
using Row = FightPreview::Row;
using RowKind = FightPreview::RowKind;
using Tint = FightPreview::Tint;

// A damage factor above this counts as unhurt: no missing-health row.
constexpr float UNHURT_FACTOR = 0.99f;

// A modifier row's value is the base times the bonus, rounded in double.
int32_t rowValue(int32_t base, float bonus) {
    // The bonus is a signed share of the base: 40 with 0.25 gives 10, and 40 with -0.25 gives -10.
    return static_cast<int32_t>(Utils::roundHalfEven(static_cast<double>(base) * static_cast<double>(bonus)));
}

// Every percentage of the scaling is a whole number.
int32_t percent(float v) {
    return rulemath::roundHalfEven(v);
}

Tint signTint(float bonus) {
    return bonus >= 0 ? Tint::GREEN : Tint::RED;
}

}  // namespace

FightPreview::Result FightPreview::compute(const Rules& rules, const Input& in) {
    const ConfigManager::Tables& t = rules.tables;
    const RulesContext& world = rules.world;
    auto text = [&world](std::string_view key) { return world.getText(key); };

    Result out;
    const bool move = !in.ranged;
    const RuleEntity& me = in.me.entity;
    const Fighter* enemy = in.enemy ? &*in.enemy : nullptr;
    int32_t myBase = in.me.meleeDamage;
    int32_t enemyBase = 0;
    int32_t enemyTotal = 0;
    std::vector<ConfigManager::FightModifier> myModifiers, enemyModifiers;
    std::optional<Effect> myEffect, enemyEffect;
    // Each side's items are judged with the other side as the enemy, since effects can be
    // restricted by opponent. This must run before the modifiers are calculated, because they
    // dereference these optionals.
    auto effectsAgainst = [&](const Fighter& other) {
        enemyEffect = ItemEffectCalculator::getModificator(t, world, other.ownerItems, other.entity, &me);
        myEffect = ItemEffectCalculator::getModificator(t, world, in.me.ownerItems, me, &other.entity);
    };

    // The base rows; their values are known only below. The enemy's is left out when it deals nothing,
    // so a ranged target's side starts with the marker of being under fire.
    out.mine.push_back({RowKind::BONUS, "", Tint::GREEN, text(in.ranged ? "rangedamage" : "basedamage")});
    if (in.ranged) out.enemy.push_back({RowKind::BEING_BOMBED, "", Tint::WHITE, ""});

    std::vector<Row> enemyRows;  // after the enemy's base row
    if (in.ranged) {
        // The target does not strike back.
        if (enemy) {
            effectsAgainst(*enemy);
            myModifiers = ConfigManager::calcFightModifiers(t, world, rules.map, in.attackedHex, me,
                                                            enemy->entity, *myEffect);
        }
        myBase = in.me.rangeDamage;
    } else if (enemy && enemy->isEnemy) {
        out.meleeAgainstEnemy = true;
        enemyBase = enemy->meleeDamage;
        effectsAgainst(*enemy);
        myModifiers = ConfigManager::calcFightModifiers(t, world, rules.map, in.attackedHex, me,
                                                        enemy->entity, *myEffect);
        enemyModifiers = ConfigManager::calcFightModifiers(t, world, rules.map, in.attackedHex, enemy->entity,
                                                           me, *enemyEffect);
        myBase = in.me.meleeDamage;
        if (enemy->entity.isCity) {
            int32_t defenders = 0;
            // The garrison's damage joins the total but not enemyBase, so bonuses do not enlarge
            // it: base 20, defenders 15 and a bonus of 0.5 make 20 + 15 + 10 = 45.
            for (int32_t d : in.cityDefenderDamage) defenders += d;
            if (defenders >= 1) {
                enemyRows.push_back({RowKind::BONUS, "+" + std::to_string(defenders), Tint::GREEN,
                                     text("defendingunitexplanation")});
                enemyTotal += defenders;
            }
        }
    }
    enemyTotal += enemyBase;

    int32_t myTotal = myBase;
    // The base row was pushed first, so front() is still that row; nothing may be put ahead of it
    // before this point.
    out.mine.front().value = std::to_string(myBase);
    // Bonuses do not compound, as each is taken from myBase: 40 with 0.25 and 0.5 gives 40 + 10 +
    // 20 = 70, not 75.
    for (const auto& [bonus, label] : myModifiers) {
        const int32_t v = rowValue(myBase, bonus);
        out.mine.push_back({RowKind::BONUS, std::to_string(v), signTint(bonus), label});
        myTotal += v;
    }
    if (move) {
        for (const auto& [bonus, label] : enemyModifiers) {
            const int32_t v = rowValue(enemyBase, bonus);
            // A negative number brings its own minus sign from std::to_string, so only the plus
            // has to be added.
            enemyRows.push_back(
                {RowKind::BONUS, (bonus >= 0 ? "+" : "") + std::to_string(v), signTint(bonus), label});
            enemyTotal += v;
        }
    }

    // Scaling by health, items and armour.
    auto b = static_cast<float>(myTotal);
    auto c = static_cast<float>(enemyTotal);
    // Used when no effects were computed: without a target, or for a melee move onto one that is
    // not hostile. It has to live as long as the two references below.
    const Effect neutral = Effect::getDefault();
    const Effect& mine = myEffect ? *myEffect : neutral;
    const Effect& theirs = enemyEffect ? *enemyEffect : neutral;
    // Returns the percentage that is left, while the two helpers after it return the change:
    // armour 100 gives a factor of about 0.833, so the row shows -17% and 83 is returned.
    auto armourRow = [&](std::vector<Row>& grid, int32_t armor) {
        const int32_t g = percent(ItemEffectCalculator::armorToDamageFactor(armor) * 100.f);
        grid.push_back({RowKind::ITEM_BONUS, "-" + std::to_string(100 - g) + "%", Tint::RED,
                        text("by") + " " + std::to_string(armor) + " " + text("armor_damage_malus")});
        return g;
    };
    auto itemRow = [&](std::vector<Row>& grid, float factor) {
        const int32_t p = percent((factor - 1.f) * 100.f);
        grid.push_back(
            {RowKind::ITEM_BONUS, "+" + std::to_string(p) + "%", Tint::GREEN, text("item_damage_bonus")});
        return p;
    };
    auto missingHealthRow = [&](std::vector<Row>& grid, float factor) {
        const int32_t p = percent((1.f - factor) * 100.f);
        grid.push_back(
            {RowKind::MISSING_HEALTH, "-" + std::to_string(p) + "%", Tint::RED, text("hp_damage_reduce")});
        return p;
    };
    const float f = ConfigManager::getHealthBasedDmgFactor(t, me, mine);
    if (f <= UNHURT_FACTOR) b = b * (1.f - static_cast<float>(missingHealthRow(out.mine, f)) / 100.f);
    if (move) {
        // Missing health weakens only an enemy unit; a city or pirate base keeps its damage
        // however hurt it is.
        if (enemy && enemy->entity.isUnit) {
            const float f2 = ConfigManager::getHealthBasedDmgFactor(t, enemy->entity, theirs);
            if (f2 <= UNHURT_FACTOR)
                c = c * (1.f - static_cast<float>(missingHealthRow(enemyRows, f2)) / 100.f);
        }
        if (mine.meleedmg > 1) b = b * (static_cast<float>(itemRow(out.mine, mine.meleedmg)) / 100.f + 1.f);
        // Armour lowers the opponent's damage, so mine is listed among the enemy's rows and the
        // enemy's among mine.
        if (mine.armor > 0) c = c * static_cast<float>(armourRow(enemyRows, mine.armor)) / 100.f;
    }
    if (theirs.armor >= 1) b = b * static_cast<float>(armourRow(out.mine, theirs.armor)) / 100.f;
    if (in.ranged && mine.rangeddmg > 1)
        b = b * (static_cast<float>(itemRow(out.mine, mine.rangeddmg)) / 100.f + 1.f);
    // The enemy's item bonus is its own percentage.
    if (move && theirs.meleedmg > 1)
        c = c * (static_cast<float>(itemRow(enemyRows, theirs.meleedmg)) / 100.f + 1.f);
    // Fractions are carried through the scaling steps and rounded once here.
    out.myTotal = rulemath::roundHalfEven(b);
    out.enemyTotal = rulemath::roundHalfEven(c);

    if (enemyBase != 0)
        out.enemy.insert(out.enemy.begin(),
                         {RowKind::BONUS, std::to_string(enemyBase), Tint::GREEN, text("basedamage")});
    out.enemy.insert(out.enemy.end(), enemyRows.begin(), enemyRows.end());

    // Only a melee move costs me health.
    out.myHealth = me.h;
    out.myMaxHp = me.maxHp;
    // Subtracts the rounded total that is shown; the result is negative when the damage exceeds my
    // health.
    out.myHealthAfter = move ? me.h - out.enemyTotal : me.h;
    out.enemyHealth = enemy ? enemy->entity.h : 0;
    out.enemyMaxHp = enemy ? enemy->entity.maxHp : 0;
    out.enemyHealthAfter = out.enemyHealth - out.myTotal;
    return out;
}
