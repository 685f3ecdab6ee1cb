/*
 * Works out a unit's damage, hit points and movement range from its configured level, and adds
 * three unit fields to the JSON record. The damage and hit point getters share specialFactor, each
 * passing a lambda that picks one bonus. The factor is looked up through the owner on each call
 * and not stored, so a getter reflects the player list and tables of that moment.
 */
#include "world/model/MilitaryUnit.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

#include "world/model/HexTile.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ItemEffectCalculator.h"
#include "world/rules/RulesContext.h"

// A bonus of 0.25 gives 1.25, so a configured damage of 30 becomes floor(37.5) = 37. The parameter
// is a plain function pointer, so the lambdas passed in must capture nothing.
float MilitaryUnit::specialFactor(float (*bonusOf)(const ConfigManager::Civilization::SpecialUnit&)) const {
    if (!isSpecialUnit()) return 1.0f;
    // isSpecialUnit has checked that the owner's civilisation is in the table.
    const auto owner = PlayerManager::tryGetPlayer(o);
    return 1.0f + bonusOf(ConfigManager::tables().civs[static_cast<size_t>(owner->civ)].specialUnit);
}

int32_t MilitaryUnit::getMeleeDamage() const {
    const float g =
        specialFactor([](const ConfigManager::Civilization::SpecialUnit& s) { return s.damage_bonus; });
    return static_cast<int32_t>(std::floor(g * static_cast<float>(getConfig().damage)));
}

// Must not depend on getRange or getAttackRange: with items given, both reach this method through
// toRuleEntity, and the calls would never end.
int32_t MilitaryUnit::getMaxHp() const {
    const float f =
        specialFactor([](const ConfigManager::Civilization::SpecialUnit& s) { return s.hp_bonus; });
    return static_cast<int32_t>(std::floor(f * static_cast<float>(getConfig().hp)));
}

int32_t MilitaryUnit::getRangeDamage() const {
    const float g =
        specialFactor([](const ConfigManager::Civilization::SpecialUnit& s) { return s.damage_bonus; });
    return static_cast<int32_t>(std::floor(g * static_cast<float>(getConfig().rangedamage)));
}

float MilitaryUnit::getRange(const EquippedItems* items) const {
    // Not rounded, so the fraction in m survives: m = 0.5, a configured range of 3 and items
    // adding 1 give 4.5.
    float range = m + static_cast<float>(getConfig().range);
    if (items)
        range += static_cast<float>(
            ItemEffectCalculator::getModificator(*items, toRuleEntity(), nullptr).movementspeed);
    return range;
}

bool MilitaryUnit::canWalkOnTerrain(const HexTile& tile) const {
    return tile.t == getSeriesConfig().fieldtype;
}

void MilitaryUnit::writeFields(nlohmann::json& j) const {
    MilitaryPlayerEntity::writeFields(j);
    j["m"] = m;
    j["s"] = s;
    j["b"] = b;
}

void MilitaryUnit::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    MilitaryPlayerEntity::readFields(obj, path, nesting);
    jsonread::field(obj, "m", m, path);
    jsonread::field(obj, "s", s, path);
    jsonread::field(obj, "b", b, path);
}
