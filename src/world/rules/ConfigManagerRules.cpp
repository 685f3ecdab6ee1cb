// The rule formulas: game values computed from the configuration tables and the local state. The world
// server computes the authoritative values; these serve the optimistic local state and what is shown.

#include <algorithm>
#include <array>

#include "world/rules/CheckedIndex.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

namespace {

using CM = ConfigManager;
using json = nlohmann::json;

// Marked noreturn so that the checked reads below need no return value after a failed test. The
// text names the place in the document, which is why callers pass where along.
[[noreturn]] void badTable(const std::string& what) {
    throw CM::LookupError(what);
}

// Checked reads of the tables that are kept as JSON ("militaryunitgroup", "fightmodifier").
const json& memberOf(const json& obj, const char* key, const std::string& where) {
    // Tested before find so that a wrong type and a missing key give different messages. The
    // returned reference points into obj and must not outlive it.
    if (!obj.is_object()) badTable(where + ": not an object");
    auto it = obj.find(key);
    if (it == obj.end()) badTable(where + "." + key + ": missing");
    return *it;
}

const json& arrayMember(const json& obj, const char* key, const std::string& where) {
    const json& v = memberOf(obj, key, where);
    if (!v.is_array()) badTable(where + "." + key + ": not an array");
    return v;
}

float numberMember(const json& obj, const char* key, const std::string& where) {
    const json& v = memberOf(obj, key, where);
    if (!v.is_number()) badTable(where + "." + key + ": not a number");
    return static_cast<float>(v.get<double>());
}

bool isClass(const json& id, MilitaryClass c) {
    // An ID that is a string or is written as 2.0 is neither a match nor an error, so it is passed
    // over. The comparison is in 64 bits, so an ID just beyond 32 bits is not cut down to a class
    // number.
    return id.is_number_integer() && id.get<int64_t>() == static_cast<int64_t>(c);
}

MilitaryClass combatClassOf(const CM::Tables& t, const RuleEntity& e) {
    return t.getUnitSeriesConfig(e.t).militaryunitgroup;
}

// addTerrainBonus on the given tables, so that one fight preview reads one document.
void addTerrainBonusFrom(const CM::Tables& t, const RulesContext& ctx, std::string_view terrainType,
                         bool forAttacker, std::vector<CM::FightModifier>& result, const RuleEntity& attacker,
                         float bonusMultiplier) {
    // Copied because a string_view need not end in a zero byte, while memberOf takes a C string.
    // The name serves both as the key under fightmodifier.fields and as the text key.
    const std::string terrain(terrainType);
    const char* side = forAttacker ? "attack" : "defend";
    const std::string where = "fightmodifier.fields." + terrain;
    const json& fields = memberOf(t.militaryFightBonuses, "fields", "fightmodifier");
    const json& rows = arrayMember(memberOf(fields, terrain.c_str(), "fightmodifier.fields"), side, where);
    // This is the unit whose bonus is wanted, whatever its role: calcFightModifiers passes you
    // here when defending too, and forAttacker then selects the defend rows.
    const MilitaryClass attackerClass = combatClassOf(t, attacker);
    for (const json& row : rows) {
        for (const json& id : arrayMember(row, "militaryunitgroup", where + "." + side)) {
            if (!isClass(id, attackerClass)) continue;
            const float bonus = numberMember(row, "bonus", where + "." + side) * bonusMultiplier;
            result.emplace_back(bonus,
                                ctx.getText(terrain) + " " + ctx.getText(forAttacker ? "attack" : "defense"));
            break;  // one row per element
        }
    }
}

// Turns a missing player record into an exception so that callers can work with a reference.
// canIFightThisPlayerEntity asks for the record itself because it has an answer for that case.
const MyPlayerFacts& requireMyself() {
    const MyPlayerFacts* me = RulesContext::current().myself();
    if (!me) throw CM::LookupError("my player record is not loaded");
    return *me;
}

}  // namespace

int32_t ConfigManager::calcTimeToGems(int64_t millis) {
    const float m = RulesContext::current().serverSpeedMultiplikator();
    const int64_t worldMillis = rulemath::truncToInt64(m * static_cast<float>(millis));
    const float s = static_cast<float>(rulemath::saturate<int32_t>(static_cast<double>(worldMillis / 1000)));

    // Price breakpoints: 20 s cost 1 gem, an hour 60, a day 780, a week 3,000; linear in between and
    // with the last slope beyond a week.
    static constexpr std::array<float, 4> T = {20.f, 3600.f, 86400.f, 604800.f};
    static constexpr std::array<float, 4> G = {1.f, 60.f, 780.f, 3000.f};
    // Covers zero and negative times as well, so the lowest price is 1 gem.
    if (s <= T[0]) return 1;
    // A breakpoint belongs to the segment that ends at it: 86400 s uses i = 1 and gives 82800 /
    // 115 + 60 = 780. i stops at 2, which keeps T[i + 1] inside the array.
    const size_t i = s <= T[1] ? 0 : (s <= T[2] ? 1 : 2);
    // Half an hour at speed 1 is 1800 s: 3580 / 59 is about 60.7 s per gem, 1780 / 60.7 + 1 is
    // about 30.3, and the fraction is cut off to give 30.
    const float secondsPerGem = (T[i + 1] - T[i]) / (G[i + 1] - G[i]);
    const float c = (s - T[i]) / secondsPerGem + G[i];
    return rulemath::truncToInt32(c);
}

// Uses the current tables; the overload that takes tables lets a caller stay with one document
// across several calculations. The other pairs of overloads work the same way.
float ConfigManager::getHealthBasedDmgFactor(const RuleEntity& unit, const ItemSeries::Item::Effect& effect) {
    return getHealthBasedDmgFactor(tables(), unit, effect);
}

float ConfigManager::getHealthBasedDmgFactor(const Tables& t, const RuleEntity& unit,
                                             const ItemSeries::Item::Effect& effect) {
    float f = t.healthBasedDmgReductionFactor;
    if (auto missingHealth = effect.firstMultiplier("MISSING_HEALTH")) f *= *missingHealth;
    // A unit without hit points to lose (maximum 0 in the document) counts as unhurt.
    if (unit.maxHp <= 0) return 1.f;
    // With f = 0.5, a unit at 25 of 100 gets 1 - 0.5 * 0.75 = 0.625; a MISSING_HEALTH multiplier
    // of 0.5 halves f and gives 0.8125. At full health the factor is 1 whatever f is.
    const float healthShare = static_cast<float>(unit.h) / static_cast<float>(unit.maxHp);
    return 1.f - f * (1.f - healthShare);
}

std::vector<ConfigManager::FightModifier> ConfigManager::calcFightModifiers(
    const FightMap& entityContext, Int2D attackedField, const RuleEntity& you, const RuleEntity& other,
    const ItemSeries::Item::Effect& effect) {
    return calcFightModifiers(tables(), RulesContext::current(), entityContext, attackedField, you, other,
                              effect);
}

std::vector<ConfigManager::FightModifier> ConfigManager::calcFightModifiers(
    const Tables& t, const RulesContext& ctx, const FightMap& entityContext, Int2D attackedField,
    const RuleEntity& you, const RuleEntity& other, const ItemSeries::Item::Effect& effect) {
    const json& militaryUnitGroups = t.militaryUnitGroups;
    std::vector<FightModifier> result;
    // Decides whether a flank bonus is possible and which side of the terrain rows applies. The
    // class bonuses do not depend on it.
    const bool forAttacker = attackedField == other.p;

    // Class bonuses of my class against the other's.
    const MilitaryClass yourClass = combatClassOf(t, you);
    const MilitaryClass otherClass = combatClassOf(t, other);
    if (!militaryUnitGroups.is_array()) badTable("militaryunitgroup: not read");
    const std::string groupWhere =
        "militaryunitgroup[" + std::to_string(static_cast<int32_t>(yourClass)) + "]";
    const auto classIndex = static_cast<int64_t>(yourClass);
    // After this test the index is known to be inside the array, which the unchecked operator[]
    // below relies on.
    if (classIndex < 0 || static_cast<uint64_t>(classIndex) >= militaryUnitGroups.size())
        badTable(groupWhere + ": no such class in the table");
    const json& group = militaryUnitGroups[static_cast<size_t>(classIndex)];
    const std::optional<float> sss = effect.firstMultiplier("SSS");
    for (const json& boni : arrayMember(group, "boni", groupWhere)) {
        const json& ids = arrayMember(boni, "id", groupWhere + ".boni");
        for (const json& id : ids) {
            if (!isClass(id, otherClass)) continue;
            // A bonus of 0 is left out, so an SSS multiplier of 0 removes the class bonuses from
            // the list. There is no break: an ID that occurs twice adds two entries.
            float bonus = numberMember(boni, "bonus", groupWhere + ".boni");
            if (sss) bonus *= *sss;
            if (bonus != 0)
                result.emplace_back(bonus, ctx.getText("against") + " " + ctx.getText(enumName(otherClass)));
        }
    }

    // Flank bonus: my and allied military units around the attacked hex.
    if (forAttacker) {
        int32_t n = 0;
        for (Int2D hex : entityContext.getNeighbourRingInMap(attackedField)) {
            std::optional<RuleEntity> unit = entityContext.getFirstMilitaryUnitAt(hex);
            // you is skipped because it may itself stand next to the field it attacks and is not
            // its own flank support.
            if (!unit || unit->i == you.i) continue;
            DiplomacyStatus status = ctx.getDiploStatus(unit->o);
            if (status == DiplomacyStatus::MINE || status == DiplomacyStatus::ALLY) ++n;
        }
        if (n != 0) {
            // Grows linearly: at 0.1 per unit, three units give 0.3, and a FLANK multiplier of 2
            // makes it 0.6.
            float bonus = numberMember(t.militaryFightBonuses, "flankbonusperunit", "fightmodifier") *
                          static_cast<float>(n);
            if (auto flank = effect.firstMultiplier("FLANK")) bonus *= *flank;
            if (bonus != 0) result.emplace_back(bonus, ctx.getText("flankbonus"));
        }
    }

    // Terrain: forest, or else open land.
    const RuleTile tile = entityContext.getTileOrDefault(attackedField);
    const bool forest = tile.f;
    const float multiplier = effect.firstMultiplier(forest ? "FOREST" : "FLACHLAND").value_or(1.f);
    // A multiplier of 0 switches the terrain bonus off, and the table is then not consulted.
    if (multiplier != 0)
        addTerrainBonusFrom(t, ctx, forest ? "forest" : "flachland", forAttacker, result, you, multiplier);
    return result;
}

void ConfigManager::addTerrainBonus(std::string_view terrainType, bool forAttacker,
                                    std::vector<FightModifier>& result, const RuleEntity& attacker,
                                    float bonusMultiplier) {
    addTerrainBonusFrom(tables(), RulesContext::current(), terrainType, forAttacker, result, attacker,
                        bonusMultiplier);
}

float ConfigManager::getTileBaseFoodBonusFactor(const RuleTile& tile) {
    // Water and mountain override this index with fixed entries, counted in the order in which
    // readDocument stored fieldlist.
    int32_t index = static_cast<int32_t>(tile.h);
    if (tile.t == HexTerrain::WATER) index = 2;
    if (tile.t == HexTerrain::MOUNTAIN) index = 4;
    const Tables& t = tables();
    const float base = checkedAt(t.tileFoodBonusFactor, index, "fieldlist");

    float b = 0;
    const MyPlayerFacts& me = requireMyself();
    if (me.civ != -1) {  // -1: no civilisation chosen yet, so no civilisation bonus
        for (const auto& bonus : checkedAt(t.civs, me.civ, "civs").economicBonuses) {
            if (bonus.localResourceYield != LocalResource::FOOD) continue;
            // One matching restriction is enough. b is assigned and not summed, so the last match
            // counts: 0.1 followed by 0.2 gives 0.2. The result is added to the base factor, not
            // multiplied with it.
            if ((bonus.terrainRestriction && *bonus.terrainRestriction == tile.t) ||
                (bonus.humidityRestriction && *bonus.humidityRestriction == tile.h))
                b = bonus.bonus;
        }
    }
    return b + base;
}

int32_t ConfigManager::getUnitCostFactor(PlayerEntityType type) {
    // Returns before the player record is needed, so other types get 1 even while it is not
    // loaded.
    if (type != PlayerEntityType::WARLORD && type != PlayerEntityType::SETTLER) return 1;
    const MyPlayerFacts& me = requireMyself();
    const Tables& t = tables();
    if (type == PlayerEntityType::WARLORD) {
        // Widened to 64 bits first so that the sum cannot overflow. With 1 used warlord and 2
        // cities the index is 1 + 2 + 1 = 4, before clampedAt fits it to the list.
        return clampedAt(t.warlordCostFactors, int64_t{me.usedWarlords} + me.cityCount + 1,
                         "warlordCostFactors");
    }
    return clampedAt(t.settlerCostFactors, int64_t{me.usedSettlersize} + me.cityCount + 1,
                     "settlerCostFactors");
}

int64_t ConfigManager::getNextPopulationCost(int32_t currentPopulation) {
    // The population itself is the index, without the + 1 of the unit costs.
    return clampedAt(tables().populationIncreaseThresholds, currentPopulation,
                     "populationIncreaseThresholds");
}

// The first test that decides ends the method. Outside a casual world or against pirates no player
// record is needed; after that, a missing one means no instead of an exception.
bool ConfigManager::canIFightThisPlayerEntity(const RuleEntity& pe) {
    const RulesContext& ctx = RulesContext::current();
    if (!ctx.isCasualWorld() || pe.isPirate()) return true;
    const MyPlayerFacts* me = ctx.myself();
    if (!me) return false;
    const DiplomacyStatus tileStatus = ctx.getTileStatus(pe.p, me->playerId);
    // Comes before the round and point tests, so neither applies on own or allied ground.
    if (tileStatus == DiplomacyStatus::MINE || tileStatus == DiplomacyStatus::ALLY) return true;
    // With a last server round of 10 this can refuse up to round 8; in rounds 9 and 10 the points
    // decide.
    if (int64_t{ctx.currentRound()} < int64_t{ctx.lastServerRound()} - 1 && pe.isCity && pe.iCa) return false;

    // An owner that is not loaded cannot be weighed: no attack.
    const std::optional<int32_t> theirs = ctx.pointsFromLastRoundOf(pe.o);
    if (!theirs) return false;
    const float a = static_cast<float>(me->pointsFromLastRound);
    const float b = static_cast<float>(*theirs);
    // Symmetric in both players: with a fraction of 0.5, 100 points against 60 is allowed (50 <=
    // 60), against 40 it is not.
    return ctx.minPointFractionToBeAttackable() * std::max(a, b) <= std::min(a, b);
}

int32_t ConfigManager::getPointsForBuildingLevel(BuildingType buildingType, int32_t lvl) {
    const float duration = static_cast<float>(getBuildingConfig(buildingType).levelAt(lvl).duration);
    // Halves go to the even number: a duration of 180000 gives 12.5 and becomes 12, 252000 gives
    // 13.5 and becomes 14. A duration of 0 still earns 10.
    return rulemath::roundHalfEven(duration / 72000.f + 10.f);
}

int32_t ConfigManager::getPointsForResearch(int32_t resId, int32_t lvl) {
    const std::vector<ResearchConfig>& researchConfigs = tables().researchConfigs;
    // An unknown research or a negative level is worth 0 points instead of raising an error. A
    // level that is too high is left to levelAt.
    if (resId < 0 || static_cast<size_t>(resId) >= researchConfigs.size() || lvl < 0) return 0;
    const float duration =
        static_cast<float>(researchConfigs[static_cast<size_t>(resId)].levelAt(lvl).duration);
    return rulemath::roundHalfEven(duration / 2500.f + 10.f);
}

int32_t ConfigManager::getMaxBuildingQueueLength() {
    const Tables& t = tables();
    return RulesContext::current().myPremiumStatus() ? t.premiumBuildingQueueLength
                                                     : t.nonPremiumBuildingQueueLength;
}

int32_t ConfigManager::getMaxResearchQueueLength() {
    const Tables& t = tables();
    return RulesContext::current().myPremiumStatus() ? t.premiumResearchQueueLength
                                                     : t.nonPremiumResearchQueueLength;
}

int32_t ConfigManager::getCityMaxHealth(int32_t cityLevel, int32_t wallLevel) {
    return getCityMaxHealth(tables(), cityLevel, wallLevel);
}

int32_t ConfigManager::getCityMaxHealth(const Tables& t, int32_t cityLevel, int32_t wallLevel) {
    // Added in 64 bits and then saturated, so that extreme values in the document do not wrap to a
    // negative number. Wall level 0 has no special case and is looked up like the others.
    const int64_t hp = t.getUnitConfig(PlayerEntityType::CITY, cityLevel).hp;
    const int64_t wall = t.getBuildingConfig(BuildingType::WALL).levelAt(wallLevel).boni.hp;
    return rulemath::saturate<int32_t>(static_cast<double>(hp + wall));
}

int32_t ConfigManager::getCityDamage(int32_t cityLevel, int32_t wallLevel) {
    return getCityDamage(tables(), cityLevel, wallLevel);
}

int32_t ConfigManager::getCityDamage(const Tables& t, int32_t cityLevel, int32_t wallLevel) {
    const int64_t damage = t.getUnitConfig(PlayerEntityType::CITY, cityLevel).damage;
    const int64_t wall = t.getBuildingConfig(BuildingType::WALL).levelAt(wallLevel).boni.dmg;
    return rulemath::saturate<int32_t>(static_cast<double>(damage + wall));
}

ConfigManager::Zeitalter ConfigManager::getZeitalter(int32_t unitLevel, PlayerEntityType type) {
    return getZeitalter(tables(), unitLevel, type);
}

ConfigManager::Zeitalter ConfigManager::getZeitalter(const Tables& t, int32_t unitLevel,
                                                     PlayerEntityType type) {
    // In a series of three, each level is an age of its own. Otherwise three levels share one: 0
    // to 2, 3 to 5, and from 6 on. Level 2 is thus MODERNE in a series of three but ANTIKE in one
    // of nine.
    if (t.getUnitSeriesConfig(type).levels.size() == 3) {
        if (unitLevel == 2) return Zeitalter::MODERNE;
        if (unitLevel == 1) return Zeitalter::RENASSAINCE;
        return Zeitalter::ANTIKE;
    }
    if (unitLevel > 5) return Zeitalter::MODERNE;
    if (unitLevel > 2) return Zeitalter::RENASSAINCE;
    return Zeitalter::ANTIKE;
}
