/*
 * Answers combat questions from the configured series and level, and packs the entity into a
 * RuleEntity for the fight and item rules. With items given, getAttackRange goes through
 * toRuleEntity, which calls the virtual getMaxHp, so the hit points a subclass computes reach the
 * item rules.
 */
#include "world/model/MilitaryPlayerEntity.h"

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

#include "world/model/City.h"
#include "world/model/IUnit.h"
#include "world/rules/ItemEffectCalculator.h"
#include "world/rules/RulesContext.h"

MilitaryPlayerEntity::MilitaryClass MilitaryPlayerEntity::getCombatClass() const {
    return getSeriesConfig().militaryunitgroup;
}

bool MilitaryPlayerEntity::isRangedAttack() const {
    return getSeriesConfig().israngeattack;
}

int32_t MilitaryPlayerEntity::getAttackRange(const EquippedItems* items) const {
    int32_t range = getConfig().attackrange;
    if (items) range += ItemEffectCalculator::getModificator(*items, toRuleEntity(), nullptr).attackrange;
    return range;
}

RuleEntity MilitaryPlayerEntity::toRuleEntity() const {
    RuleEntity r;
    r.i = i;
    r.p = p;
    r.o = o;
    r.t = t;
    r.l = l;
    // IUnit is a separate base that units inherit beside this class, so only a runtime cast can
    // find it.
    r.isUnit = dynamic_cast<const IUnit*>(this) != nullptr;
    const auto* city = dynamic_cast<const City*>(this);
    r.isCity = city != nullptr;
    // The test of city comes first, so a non-city gives false without a null pointer being
    // followed.
    r.iCa = city && city->iCa;
    r.h = h;
    r.maxHp = getMaxHp();
    return r;
}

void MilitaryPlayerEntity::writeFields(nlohmann::json& j) const {
    PlayerEntity::writeFields(j);
    j["h"] = h;
}

void MilitaryPlayerEntity::readFields(const nlohmann::json& obj, const jsonread::Path& path,
                                      int32_t nesting) {
    PlayerEntity::readFields(obj, path, nesting);
    jsonread::field(obj, "h", h, path);
}
