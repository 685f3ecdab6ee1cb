// Reading of the world configuration document into the tables of ConfigManager.

#include <memory>
#include <utility>

#include "core/net/JsonRecordReader.h"
#include "world/rules/ConfigManager.h"

using CM = ConfigManager;

namespace jsonread {

// Record readers: every member optional (a missing key keeps the default), null leaves the record empty.

template <class T>
static void read(const json& j, CM::ResourceExtraInfo<T>& out, const Path& p) {
    // The record is filled in place, so a key that is absent leaves whatever out already held.
    // Callers therefore hand in a fresh record, not one that still carries older values.
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "resourceID", out.resourceID, p);
    field(*o, "amount", out.amount, p);
    field(*o, "huntermultiplier", out.huntermultiplier, p);
}

static void read(const json& j, CM::CraftingResourceAmount& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "craftingresourceID", out.craftingresourceID, p);
    field(*o, "amount", out.amount, p);
}

static void read(const json& j, CM::CraftingResourceExchange& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "exchangeID", out.exchangeID, p);
    field(*o, "resourceIDFrom", out.resourceIDFrom, p);
    field(*o, "resourceIDTo", out.resourceIDTo, p);
    field(*o, "factor", out.factor, p);
}

// One level of a unit series. For the CITY type, hp and damage are the base to which
// getCityMaxHealth and getCityDamage add the wall's boni. range and attackrange are separate keys,
// and neither stands in for the other.
static void read(const json& j, CM::PlayerEntitySeriesConfig::PlayerEntityConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "tier", out.tier, p);
    field(*o, "range", out.range, p);
    field(*o, "visionrange", out.visionrange, p);
    field(*o, "costs", out.costs, p);
    field(*o, "buildtime", out.buildtime, p);
    field(*o, "hp", out.hp, p);
    field(*o, "damage", out.damage, p);
    field(*o, "attackrange", out.attackrange, p);
    field(*o, "rangedamage", out.rangedamage, p);
    field(*o, "transportsize", out.transportsize, p);
    field(*o, "collectrate", out.collectrate, p);
}

// The number of levels carries meaning: getZeitalter uses separate thresholds for a series of
// exactly three. calcFightModifiers uses militaryunitgroup twice, as the index into the table of
// that name and as the ID that bonus rows are compared with.
static void read(const json& j, CM::PlayerEntitySeriesConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "type", out.type, p);
    field(*o, "fieldtype", out.fieldtype, p);
    field(*o, "levels", out.levels, p);
    field(*o, "ismilitary", out.ismilitary, p);
    field(*o, "israngeattack", out.israngeattack, p);
    field(*o, "militaryunitgroup", out.militaryunitgroup, p);
}

// These are additions, not totals: for the WALL building, hp is added to the city's own hit points
// and dmg to its damage. The key is dmg here but damage in the unit levels.
static void read(const json& j, CM::BuildingConfig::Boni& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "hp", out.hp, p);
    field(*o, "dmg", out.dmg, p);
}

static void read(const json& j, CM::BuildingConfig::BuildingLevelConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "level", out.level, p);
    field(*o, "duration", out.duration, p);
    field(*o, "globalYield", out.globalYield, p);
    field(*o, "localYield", out.localYield, p);
    field(*o, "costs", out.costs, p);
    field(*o, "trainTimeReduction", out.trainTimeReduction, p);
    field(*o, "capacity", out.capacity, p);
    field(*o, "boni", out.boni, p);
}

static void read(const json& j, CM::BuildingConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    // The string has to match the spelling in the document. A key that does not match raises no
    // error, because the member is optional, and just leaves the default in place, so a respelling
    // here would go unnoticed when loading.
    field(*o, "isBlockedForGeming", out.isBlockedForGeming, p);
    field(*o, "buildingcategory", out.buildingcategory, p);
    field(*o, "levels", out.levels, p);
}

static void read(const json& j, CM::ResearchConfig::ResearchLevel& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "duration", out.duration, p);
    field(*o, "costs", out.costs, p);
    field(*o, "limit", out.limit, p);
    field(*o, "resourceIncrease", out.resourceIncrease, p);
}

// getPointsForResearch finds a research by its position in the list, not by id, so the order of
// the entries in the document matters.
static void read(const json& j, CM::ResearchConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "one_dependencies", out.one_dependencies, p);
    field(*o, "full_dependencies", out.full_dependencies, p);
    field(*o, "row", out.row, p);
    // This is still the document's own number; readDocument turns it into the grid column once the
    // whole list is read. row gets no such conversion.
    field(*o, "column", out.column, p);
    field(*o, "category", out.category, p);
    field(*o, "levels", out.levels, p);
    field(*o, "unitType", out.unitType, p);
    field(*o, "globalResourceID", out.globalResourceID, p);
    field(*o, "localResourceID", out.localResourceID, p);
}

static void read(const json& j, CM::ItemSeries::Item::Effect::BonusMultiplier& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "affected", out.affected, p);
    field(*o, "factor", out.factor, p);
}

static void read(const json& j, CM::ItemSeries::Item::Effect& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "healing", out.healing, p);
    field(*o, "meleedmg", out.meleedmg, p);
    field(*o, "rangeddmg", out.rangeddmg, p);
    field(*o, "armor", out.armor, p);
    field(*o, "movementspeed", out.movementspeed, p);
    field(*o, "attackrange", out.attackrange, p);
    // The rule formulas ask an effect for multipliers named MISSING_HEALTH, SSS, FLANK, FOREST and
    // FLACHLAND. Where none is found the formula goes on unscaled, so leaving an entry out means a
    // factor of 1.
    field(*o, "bonus_multiplier", out.bonus_multiplier, p);
    field(*o, "special", out.special, p);
    field(*o, "restr_starttile", out.restr_starttile, p);
    field(*o, "restr_for", out.restr_for, p);
    field(*o, "restr_against", out.restr_against, p);
    field(*o, "min_zeitalter", out.min_zeitalter, p);
    field(*o, "only_and_always_against_barb", out.only_and_always_against_barb, p);
}

static void read(const json& j, CM::ItemSeries::Item& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "level", out.level, p);
    field(*o, "costs", out.costs, p);
    field(*o, "effects", out.effects, p);
}

static void read(const json& j, CM::ItemSeries& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "category", out.category, p);
    // The key is level in the singular, unlike levels in the unit, building, research and flag
    // series. Mixing the two up would silently leave the default behind.
    field(*o, "level", out.level, p);
}

static void read(const json& j, CM::PlayerFlagSeries::PlayerFlag& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "tier", out.tier, p);
    field(*o, "bonus", out.bonus, p);
}

static void read(const json& j, CM::PlayerFlagSeries& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "levels", out.levels, p);
}

static void read(const json& j, CM::FlagPack& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "gems", out.gems, p);
    field(*o, "levelprobability", out.levelprobability, p);
}

static void read(const json& j, CM::PirateBaseConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "tier", out.tier, p);
    field(*o, "maxShips", out.maxShips, p);
    field(*o, "ship1Tier", out.ship1Tier, p);
    field(*o, "ship2Tier", out.ship2Tier, p);
    field(*o, "ship3Tier", out.ship3Tier, p);
    field(*o, "chestLootAmountsPerChestTier", out.chestLootAmountsPerChestTier, p);
}

// An entry has room for a global and a local resource ID; whichever key is absent keeps its
// default. min and max are read independently of each other, so their order is up to the document.
static void read(const json& j, CM::ChestResourceLootConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "globalResourceID", out.globalResourceID, p);
    field(*o, "localResourceID", out.localResourceID, p);
    field(*o, "chance", out.chance, p);
    field(*o, "min", out.min, p);
    field(*o, "max", out.max, p);
    field(*o, "hidden", out.hidden, p);
}

static void read(const json& j, CM::ChestCraftingResourceLootConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "craftingresourceID", out.craftingresourceID, p);
    field(*o, "chance", out.chance, p);
    field(*o, "min", out.min, p);
    field(*o, "max", out.max, p);
    field(*o, "hidden", out.hidden, p);
}

static void read(const json& j, CM::ChestConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "resourceContent", out.resourceContent, p);
    field(*o, "craftingContent", out.craftingContent, p);
}

static void read(const json& j, CM::RuinenPresetConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "chests", out.chests, p);
}

static void read(const json& j, CM::TuppesLevelConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "level", out.level, p);
    field(*o, "multiplier", out.multiplier, p);
    field(*o, "dauer", out.dauer, p);
    field(*o, "kisten", out.kisten, p);
    field(*o, "xpneeded", out.xpneeded, p);
}

static void read(const json& j, CM::Dependency& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "stage", out.stage, p);
}

static void read(const json& j, CM::QuestStageConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "threshold", out.threshold, p);
    field(*o, "dependencies", out.dependencies, p);
    field(*o, "globalResourceRewards", out.globalResourceRewards, p);
    field(*o, "localResourceRewards", out.localResourceRewards, p);
}

static void read(const json& j, CM::QuestConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "questID", out.questID, p);
    field(*o, "stages", out.stages, p);
}

static void read(const json& j, CM::GoldenPassLootConfig::Level::Reward& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "globalResourceID", out.globalResourceID, p);
    field(*o, "localResourceID", out.localResourceID, p);
    field(*o, "isBuildingSpeed", out.isBuildingSpeed, p);
    field(*o, "chestTier", out.chestTier, p);
    field(*o, "flagTier", out.flagTier, p);
    field(*o, "amount", out.amount, p);
    field(*o, "isPercent", out.isPercent, p);
}

static void read(const json& j, CM::GoldenPassLootConfig::Level& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "rewardNonPremium", out.rewardNonPremium, p);
    field(*o, "rewardPremium", out.rewardPremium, p);
}

// The pass is one record, not a list. goldenPass itself is required but its members are not, so an
// empty object is accepted and leaves the defaults.
static void read(const json& j, CM::GoldenPassLootConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "pointsPerLevel", out.pointsPerLevel, p);
    field(*o, "passLevelRewardMultiplierResource", out.passLevelRewardMultiplierResource, p);
    field(*o, "passLevelRewardMultiplierChest", out.passLevelRewardMultiplierChest, p);
    field(*o, "passLevelRewardMultiplierFlag", out.passLevelRewardMultiplierFlag, p);
    field(*o, "pointsPerAction", out.pointsPerAction, p);
    field(*o, "levelList", out.levelList, p);
    field(*o, "infiniteReward", out.infiniteReward, p);
}

static void read(const json& j, CM::HappinessConfig& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "minHappiness", out.minHappiness, p);
    field(*o, "maxHappiness", out.maxHappiness, p);
    field(*o, "defaultHappiness", out.defaultHappiness, p);
    field(*o, "baseMinusPointsForUnit", out.baseMinusPointsForUnit, p);
    field(*o, "baseMinusPointsForCity", out.baseMinusPointsForCity, p);
    field(*o, "basePlusPointsForUnit", out.basePlusPointsForUnit, p);
    field(*o, "basePlusPointsForCity", out.basePlusPointsForCity, p);
    field(*o, "maxMinusPointsForUnit", out.maxMinusPointsForUnit, p);
    field(*o, "maxMinusPointsForCity", out.maxMinusPointsForCity, p);
    field(*o, "maxPlusPointsForUnit", out.maxPlusPointsForUnit, p);
    field(*o, "maxPlusPointsForCity", out.maxPlusPointsForCity, p);
    field(*o, "pointDiffFactorStepsize", out.pointDiffFactorStepsize, p);
    field(*o, "resourceProduction", out.resourceProduction, p);
    field(*o, "researchSpeed", out.researchSpeed, p);
    field(*o, "buildingSpeed", out.buildingSpeed, p);
    field(*o, "unitTrainRoundIncrease", out.unitTrainRoundIncrease, p);
    field(*o, "unitTrainRoundReduction", out.unitTrainRoundReduction, p);
}

static void read(const json& j, CM::Civilization::SpecialUnit& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "unitType", out.unitType, p);
    field(*o, "hp_bonus", out.hp_bonus, p);
    field(*o, "damage_bonus", out.damage_bonus, p);
    field(*o, "productionBonus", out.productionBonus, p);
    field(*o, "tierList", out.tierList, p);
}

static void read(const json& j, CM::Civilization::EconomicBonus& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "bonus", out.bonus, p);
    field(*o, "globalResourceYield", out.globalResourceYield, p);
    field(*o, "localResourceYield", out.localResourceYield, p);
    // getTileBaseFoodBonusFactor accepts a bonus when either the terrain or the humidity
    // restriction matches the tile. A bonus with neither of them set matches no tile there, so
    // leaving both out does not make it hold everywhere.
    field(*o, "terrainRestriction", out.terrainRestriction, p);
    field(*o, "humidityRestriction", out.humidityRestriction, p);
    field(*o, "globalResourceRestriction", out.globalResourceRestriction, p);
    field(*o, "localResourceRestriction", out.localResourceRestriction, p);
}

// A player's civ number is used as a position in the list of these records and is not compared
// with id. Inserting or reordering entries in the document changes which civilisation a given
// number points to.
static void read(const json& j, CM::Civilization& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "name", out.name, p);
    field(*o, "gemPrice", out.gemPrice, p);
    field(*o, "specialUnit", out.specialUnit, p);
    field(*o, "economicBonuses", out.economicBonuses, p);
}

static void read(const json& j, CM::CampaignLevel::Loot& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "flagChest", out.flagChest, p);
    field(*o, "gems", out.gems, p);
}

static void read(const json& j, CM::CampaignLevel& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "maxUnitCount", out.maxUnitCount, p);
    field(*o, "minTotalStars", out.minTotalStars, p);
    field(*o, "maxTurnsForStar", out.maxTurnsForStar, p);
    field(*o, "recommendedUnit", out.recommendedUnit, p);
    field(*o, "maxUnitCounts", out.maxUnitCounts, p);
    field(*o, "lootPerStar", out.lootPerStar, p);
}

}  // namespace jsonread

namespace {

using namespace jsonread;

// A required member that holds a list of records.
template <class T>
void requiredList(const json& doc, const char* key, std::vector<T>& out, const Path& root) {
    // Both checks come before read, so out is still untouched if the key is missing or its value
    // is not an array. The path p holds the address of root and lives on the stack, so it must not
    // be kept beyond this call.
    const json& v = member(doc, key, root);
    Path p{&root, key, 0};
    read(requireArray(v, p), out, p);
}

// A required record-valued member.
template <class T>
void requiredRecord(const json& doc, const char* key, T& out, const Path& root) {
    // requireObject is stricter than the record reader it hands over to: the reader takes null as
    // an empty record, but a required record may not be null.
    const json& v = member(doc, key, root);
    Path p{&root, key, 0};
    read(requireObject(v, p), out, p);
}

// Reads every table of the document into t.
void readDocument(const json& doc, CM::Tables& t) {
    const Path root{};
    requireObject(doc, root);

    // The first table that fails ends the reading with an exception and leaves t partly filled;
    // readTables then drops it. The order matters where a later step uses an earlier result, as
    // with the research columns and the fight modifiers.
    requiredRecord(doc, "goldenPass", t.goldenPassLootConfig, root);
    requiredList(doc, "items", t.itemSeries, root);
    requiredList(doc, "quests", t.questConfigs, root);
    requiredList(doc, "flags", t.playerFlagSeries, root);
    requiredList(doc, "civs", t.civs, root);
    {
        const json& crowns = requireObject(member(doc, "crowns", root), Path{&root, "crowns", 0});
        // A named path is needed because requiredList builds a child path that keeps its address.
        // The temporary path in the statement above is gone once that statement ends.
        Path cp{&root, "crowns", 0};
        requiredList(crowns, "costs", t.crownCosts, cp);
    }
    requiredList(doc, "piratebaseconfigs", t.pirateBaseConfigs, root);
    requiredList(doc, "resourceexchangeCrafting", t.craftingResourceExchanges, root);
    requiredList(doc, "ruinenpresets", t.ruinenPresetConfigs, root);
    requiredList(doc, "tuppilevel", t.tuppesLevelConfigs, root);
    requiredList(doc, "researchtree", t.researchConfigs, root);
    // Before this loop column holds the document's number, afterwards the grid column. It has to
    // follow the read of the list and run once per reading, or converted values would be converted
    // again.
    for (auto& r : t.researchConfigs) r.column = CM::ResearchConfig::gridColumn(r.column);

    const Path bp{&root, "buildinglist", 0};
    const json& buildinglist = requireObject(member(doc, "buildinglist", root), bp);
    requiredList(buildinglist, "citybuildinglist", t.buildingConfigs, bp);
    requiredList(doc, "unitlist", t.unitConfigs, root);
    {
        Path p{&root, "militaryunitgroup", 0};
        // Kept as JSON: here it is checked just to be an array, and its contents are checked when
        // calcFightModifiers looks up a class. A malformed entry therefore passes loading and
        // shows up later as a LookupError. The position in the array is the class number, so class
        // 2 is described by the third entry.
        t.militaryUnitGroups = requireArray(member(doc, "militaryunitgroup", root), p);
    }
    const Path fp{&root, "fightmodifier", 0};
    // Also kept as JSON, with the same late checks for fields and flankbonusperunit.
    // healthBasedDmgReductionFactor is pulled out further down, and that step must come after this
    // assignment because it reads from t.militaryFightBonuses.
    t.militaryFightBonuses = requireObject(member(doc, "fightmodifier", root), fp);

    const Path gp{&root, "general", 0};
    const json& general = requireObject(member(doc, "general", root), gp);
    int32_t flagCooldown32 = 0;  // the document holds a 32-bit value
    required(general, "flagCooldown", flagCooldown32, gp);
    t.flagCooldown = flagCooldown32;
    required(general, "unitUpgradeFactor", t.unitUpgradeCostFactor, gp);
    required(general, "premiumQueueLength", t.premiumBuildingQueueLength, gp);
    required(general, "nonPremiumQueueLength", t.nonPremiumBuildingQueueLength, gp);
    required(general, "premiumScienceQueueLength", t.premiumResearchQueueLength, gp);
    // The counterpart of premiumScienceQueueLength, although the words of the key are in another
    // order. The two keys without Science, above, hold the lengths for the building queue.
    required(general, "nonSciencePremiumQueueLength", t.nonPremiumResearchQueueLength, gp);
    {
        const Path cp{&bp, "city", 0};
        const json& city = requireObject(member(buildinglist, "city", bp), cp);
        required(city, "cityFieldVisionRange", t.cityFieldVisionRange, cp);
        required(city, "cityMaxExpansionRange", t.cityMaxExpansionRange, cp);
    }
    required(general, "vellmarkWinPercentage", t.vellmarkWinPercentage, gp);
    required(general, "vellmarkWinDurationinRounds", t.vellmarkWinDurationinRounds, gp);
    required(general, "pointsPerEinwohner", t.pointsPerEinwohner, gp);
    required(general, "spawnradius", t.spawnRingCount, gp);
    // getUnitCostFactor looks these two lists up by a count of units and cities plus one, and
    // getNextPopulationCost looks up the population thresholds by the population. The entries are
    // positional, so leaving one out shifts those after it.
    required(general, "settlerCostFactors", t.settlerCostFactors, gp);
    required(general, "warlordCostFactors", t.warlordCostFactors, gp);
    required(general, "populationIncreaseThresholds", t.populationIncreaseThresholds, gp);
    required(general, "populationBonusFactors", t.populationBonusFactors, gp);

    {
        const Path lp{&root, "fieldlist", 0};
        const json& fields = requireArray(member(doc, "fieldlist", root), lp);
        // Sized first, since the loop writes into existing slots. The position carries the
        // meaning: getTileBaseFoodBonusFactor picks entry 2 for water and entry 4 for mountain, so
        // a list of five entries (0 to 4) is the shortest that serves both.
        t.tileFoodBonusFactor.resize(fields.size());
        size_t i = 0;
        for (const auto& f : fields) {
            // A null key together with an index marks an element of the list rather than a named
            // member, so an error can tell which entry lacks its food value.
            const Path ep{&lp, nullptr, i};
            required(requireObject(f, ep), "food", t.tileFoodBonusFactor[i], ep);
            ++i;
        }
    }

    required(general, "maxvellmarkmembers", t.maxClanMembers, gp);
    required(general, "clanKickBlockRounds", t.clanKickBlockRounds, gp);
    required(t.militaryFightBonuses, "healthBasedDmgReductionFactor", t.healthBasedDmgReductionFactor, fp);
    required(general, "itemsRefund", t.itemRefundFactor, gp);
    required(general, "maxRuinDistance", t.maxRuinDistance, gp);

    requiredList(doc, "localresourcelist", t.extraLocalResInfos, root);
    requiredList(doc, "globalresourcelist", t.extraGlobalResInfos, root);
    requiredRecord(doc, "happinessFactors", t.happinessConfig, root);

    // An absent key leaves t.flagPacks without a value, which initWorldConfig takes as the sign to
    // keep the current packs. An empty list is different: it yields a value with no packs in it
    // and so replaces them. The local vector is moved in once the read has succeeded.
    if (auto it = doc.find("flagpacks"); it != doc.end()) {
        Path p{&root, "flagpacks", 0};
        std::vector<CM::FlagPack> packs;
        read(requireArray(*it, p), packs, p);
        t.flagPacks = std::move(packs);
    }
    // Decided separately from the flag packs: a document can bring new campaign levels and no
    // packs, or the other way round.
    if (auto it = doc.find("campaignLevels"); it != doc.end()) {
        Path p{&root, "campaignLevels", 0};
        std::vector<CM::CampaignLevel> levels;
        read(requireArray(*it, p), levels, p);
        t.campaignLevels = std::move(levels);
    }
}

}  // namespace

namespace {

// The document in fresh tables, or null with the reason in *error.
std::shared_ptr<CM::Tables> readTables(const nlohmann::json& worldConfig, int32_t configHash,
                                       std::string* error) {
    auto next = std::make_shared<CM::Tables>();
    try {
        readDocument(worldConfig, *next);
    } catch (const ReadError& e) {
        // ReadError comes from the record readers, while the second catch takes what the JSON
        // library itself throws. Both end in null plus a message; if error is null, the reason is
        // dropped. Other exceptions, such as a failed allocation, pass through to the caller.
        if (error) *error = std::string("world configuration: ") + e.what();
        return nullptr;
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = std::string("world configuration: ") + e.what();
        return nullptr;
    }
    // Set after readDocument has returned, so documentRead marks tables whose required parts were
    // read completely. The hash is stored as given and not computed from the document, so the
    // caller has to pass the matching one.
    next->documentRead = true;
    next->loadedConfigHash = configHash;
    return next;
}

}  // namespace

// Reads without publishing: the current tables stay in use, and the caller gets the new ones
// read-only. flagPacks and campaignLevels stay without a value if the document lacks them, because
// the carrying over is done in initWorldConfig.
std::shared_ptr<const ConfigManager::Tables> ConfigManager::readWorldConfig(const nlohmann::json& worldConfig,
                                                                            int32_t configHash,
                                                                            std::string* error) {
    return readTables(worldConfig, configHash, error);
}

bool ConfigManager::initWorldConfig(const nlohmann::json& worldConfig, int32_t configHash,
                                    std::string* error) {
    // Everything is read into fresh tables first; the current ones stay as they are until all of it was.
    std::shared_ptr<Tables> next = readTables(worldConfig, configHash, error);
    if (!next) return false;

    // A document without flag packs or campaign levels keeps the ones of the tables it replaces.
    const bool ownFlagPacks = next->flagPacks.has_value();
    // Both answers are taken before publish because the callback writes into the same members.
    // Asked inside, has_value would be true after a first copy, and another run of the callback
    // would keep data from outdated tables.
    const bool ownCampaignLevels = next->campaignLevels.has_value();
    // The merge happens inside the callback so that it takes its data from the tables handed over
    // as current, not from ones fetched earlier. It copies and does not move, so those tables are
    // left unchanged.
    publish([&](const Tables& current) {
        if (!ownFlagPacks) next->flagPacks = current.flagPacks;
        if (!ownCampaignLevels) next->campaignLevels = current.campaignLevels;
        return next;
    });
    return true;
}
