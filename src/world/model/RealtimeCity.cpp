/*
 * Models a city whose wood, stone and food grow with the clock, starting from a JSON record. An
 * hourly rate begins with the yield of the producing building's current level and is multiplied by
 * tile, flag, science, population, pass and happiness factors, some of which come from my player
 * record through RulesContext. The stored amounts and their timestamp belong together:
 * getLocalResourceStorage projects from them without changing them, while
 * stackUpLocalResourceStorages writes the grown amounts back and moves the timestamp. Lookups for
 * optional buildings return null, and those a calculation cannot do without throw.
 */
#include "world/model/RealtimeCity.h"

#include <algorithm>
#include <stdexcept>

#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "world/model/ResourceManager.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

namespace jsonread {

// Hexes of a city index per-tile buffers later, so they must lie in the map (no negative component).
static void read(const json& j, Int2D& out, const Path& p) {
    auto v = Int2D::fromJson(j);
    // The next line dereferences v, so this relies on fail throwing and not returning. out is
    // assigned only after both checks, so a bad hex leaves it untouched.
    if (!v) fail(p, "expected a hex as \"x-y\"");
    if (v->x < 0 || v->y < 0) fail(p, "hex " + v->toText() + " outside the map");
    out = *v;
}

// Lives in jsonread so that field, which passes a jsonread::Path, finds this overload through
// argument-dependent lookup.
static void read(const json& j, RealtimeCity::Building& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    // Without an object to read, out keeps the values it came in with.
    if (!o) return;
    field(*o, "buildingType", out.buildingType, p);
    field(*o, "level", out.level, p);
    field(*o, "productionplace", out.productionplace, p);
}

static void read(const json& j, RealtimeCity::CityResources& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "last_update_realtime", out.last_update_realtime, p);
    field(*o, "global_resource_boni", out.global_resource_boni, p);
    field(*o, "global_resource_civ_boni", out.global_resource_civ_boni, p);
    field(*o, "local_resource_storages", out.local_resource_storages, p);
    field(*o, "local_resource_boni", out.local_resource_boni, p);
    field(*o, "local_resource_civ_boni", out.local_resource_civ_boni, p);
}

}  // namespace jsonread

std::optional<RealtimeCity> RealtimeCity::fromJson(const nlohmann::json& j, std::string* error) {
    using namespace jsonread;
    try {
        const Path root{};
        const json& o = requireObject(j, root);
        // accrualFaultReported is not read from the record, so a freshly read city starts with
        // false and its accrual faults can be reported again.
        RealtimeCity c;
        field(o, "p", c.p, root);
        field(o, "i", c.i, root);
        field(o, "name", c.name, root);
        field(o, "h", c.h, root);
        field(o, "pp", c.pp, root);
        field(o, "iC", c.iC, root);
        field(o, "iCa", c.iCa, root);
        field(o, "claimedforNextRound", c.claimedforNextRound, root);
        field(o, "cF", c.cF, root);
        field(o, "l", c.l, root);
        field(o, "cityResources", c.cityResources, root);
        field(o, "buildings", c.buildings, root);
        field(o, "buildingInUpgrade", c.buildingInUpgrade, root);
        field(o, "flag", c.flag, root);
        field(o, "pt", c.pt, root);
        return c;
    } catch (const ReadError& e) {
        // The reason is optional: a caller that passes no string still gets nullopt.
        if (error) *error = std::string("city: ") + e.what();
        return std::nullopt;
    }
}

// ---- buildings

const ConfigManager::BuildingConfig& RealtimeCity::Building::getBuildingConfig() const {
    return ConfigManager::getBuildingConfig(buildingType);
}

const ConfigManager::BuildingConfig::BuildingLevelConfig& RealtimeCity::Building::getCurrentLevelConfig(
    int32_t offset) const {
    // Added as doubles, which hold the sum of two int32 values exactly, so a level at the int32
    // limit plus an offset of 1 does not overflow before it is narrowed.
    return getBuildingConfig().levelAt(rulemath::saturate<int32_t>(double(level) + double(offset)));
}

RealtimeCity::Building* RealtimeCity::getBuilding(BuildingType type) {
    // Shares the const lookup. Casting const away is well defined because this overload runs on a
    // non-const city.
    return const_cast<Building*>(static_cast<const RealtimeCity*>(this)->getBuilding(type));
}

const RealtimeCity::Building* RealtimeCity::getBuilding(BuildingType type) const {
    const auto index = static_cast<int32_t>(type);
    // Three cases give null: a negative value, an index past the end of a short list, and an empty
    // entry. The order matters, as the entry may be read only once the index is known to fit.
    if (index < 0 || static_cast<size_t>(index) >= buildings.size() || !buildings[static_cast<size_t>(index)])
        return nullptr;
    // Points into the vector, so the pointer is valid only until buildings is resized or replaced.
    return &*buildings[static_cast<size_t>(index)];
}

const RealtimeCity::Building& RealtimeCity::requireBuilding(BuildingType type) const {
    const Building* b = getBuilding(type);
    // For calculations that have no meaningful result without the building. The city id goes into
    // the message because the caller often handles several cities.
    if (!b) {
        throw ConfigManager::LookupError("city " + std::to_string(i) + " has no building " + enumName(type));
    }
    return *b;
}

float RealtimeCity::producerRate(BuildingType producer, bool global) const {
    const Building* b = getBuilding(producer);
    // A missing producer is a normal state and yields 0, whereas a level without configuration is
    // left to the configuration lookup. A building at level 0 counts as present and has its level
    // looked up like the others.
    if (!b) return 0.f;
    const auto& level = b->getCurrentLevelConfig();
    return global ? level.globalYield.amount : level.localYield.amount;
}

std::vector<BuildingType> RealtimeCity::missingEconomyBuildings() const {
    std::vector<BuildingType> out;
    for (BuildingType t :
         {BuildingType::FARM, BuildingType::LUMBERJACK, BuildingType::STONEMASON, BuildingType::STORAGE})
        if (!getBuilding(t)) out.push_back(t);
    return out;
}

float RealtimeCity::getLocalResourceBuildingRate(LocalResource r) const {
    BuildingType producer;
    switch (r) {
        case LocalResource::WOOD:
            producer = BuildingType::LUMBERJACK;
            break;
        case LocalResource::STONE:
            producer = BuildingType::STONEMASON;
            break;
        case LocalResource::FOOD:
            producer = BuildingType::FARM;
            break;
        default:
            // Reached for an index that is none of the three resources, for instance when the
            // storage list is longer than that. The throw then ends the accrual of the whole city
            // before anything is stored.
            throw std::invalid_argument("res does not exist");
    }
    return producerRate(producer, false);
}

float RealtimeCity::getGlobalResourceBuildingRate(GlobalResource r) const {
    BuildingType producer;
    switch (r) {
        case GlobalResource::GOLD:
            producer = BuildingType::MARKET;
            break;
        case GlobalResource::IRON:
            producer = BuildingType::BLACKSMITH;
            break;
        case GlobalResource::SCIENCE:
            producer = BuildingType::ACADEMY;
            break;
        case GlobalResource::HORSE:
            producer = BuildingType::HORSESTABLE;
            break;
        default:
            // Unlike the local counterpart this does not throw, because
            // ResourceManager::recalcResRatesBase walks the list by index and may ask for
            // resources that no building makes.
            return 0;
    }
    return producerRate(producer, true);
}

float RealtimeCity::getLocalResourceTileboniCivboni(LocalResource r) const {
    const auto k = static_cast<int32_t>(r);
    // The two bonuses are added first and the sum is used as a factor on the building's yield.
    // With 1.0 from tiles and 0.1 from the civilisation, a yield of 100 becomes 110; a sum of 0
    // would stop production.
    return checkedAt(cityResources.local_resource_boni, k, "local_resource_boni") +
           checkedAt(cityResources.local_resource_civ_boni, k, "local_resource_civ_boni");
}

float RealtimeCity::getGlobalResourceTileboniCivboni(GlobalResource r) const {
    const auto k = static_cast<int32_t>(r);
    return checkedAt(cityResources.global_resource_boni, k, "global_resource_boni") +
           checkedAt(cityResources.global_resource_civ_boni, k, "global_resource_civ_boni");
}

float RealtimeCity::getPopulationMultiplier() const {
    // The table holds the surplus over 1, so an entry of 0.25 gives a factor of 1.25.
    return 1.f + clampedAt(ConfigManager::tables().populationBonusFactors, pp, "populationBonusFactors");
}

float RealtimeCity::flagBonus(PlayerFlagType matching) const {
    // 1 is the neutral factor, so callers can multiply by the result whether or not the city flies
    // a matching flag.
    if (!flag || std::get<0>(*flag) != matching) return 1.f;
    const auto& series =
        checkedAt(ConfigManager::tables().playerFlagSeries, static_cast<int32_t>(matching), "flags");
    return checkedAt(series.levels, std::get<1>(*flag), "flag levels").bonus;
}

float RealtimeCity::getFlagLocalResourceBonus(LocalResource r) const {
    switch (r) {
        case LocalResource::WOOD:
        case LocalResource::STONE:
            return flagBonus(PlayerFlagType::BASERESOURCEFLAG);
        case LocalResource::FOOD:
            return flagBonus(PlayerFlagType::FOODFLAG);
    }
    // Reached for a value outside the three cases; such a resource has no flag and keeps the
    // neutral factor.
    return 1.f;
}

float RealtimeCity::getFlagGlobalResourceBonus(GlobalResource r) const {
    switch (r) {
        case GlobalResource::GOLD:
            return flagBonus(PlayerFlagType::GOLDFLAG);
        case GlobalResource::IRON:
        case GlobalResource::HORSE:
            return flagBonus(PlayerFlagType::STRATEGICRESOURCEFLAG);
        case GlobalResource::SCIENCE:
            return flagBonus(PlayerFlagType::SCIENCEFLAG);
        default:
            return 1.f;
    }
}

float RealtimeCity::getFlagBuildingTimeBonus() const {
    if (!flag || std::get<0>(*flag) != PlayerFlagType::BUILDINGSPEEDFLAG) return 0.f;
    // flagBonus returns a factor while this method returns the surplus: a configured 1.25 comes
    // out as 0.25, and no matching flag as 0.
    return flagBonus(PlayerFlagType::BUILDINGSPEEDFLAG) - 1.f;
}

int32_t RealtimeCity::getDamage() const {
    // Depends on both the city level and the wall level. A city without a WALL entry raises
    // LookupError here and in getMaxHp instead of counting as wall level 0.
    return ConfigManager::getCityDamage(l, requireBuilding(BuildingType::WALL).level);
}

int32_t RealtimeCity::getMaxHp() const {
    return ConfigManager::getCityMaxHealth(l, requireBuilding(BuildingType::WALL).level);
}

int32_t RealtimeCity::getBuildingLevelAfterRunningUpgrades(BuildingType type) const {
    // Searched from the newest entry back, since a type can be queued more than once: with FARM to
    // 4, WALL to 2 and FARM to 5 queued, FARM gives 5. The building itself has to exist only when
    // no entry for it is queued.
    for (auto it = buildingInUpgrade.rbegin(); it != buildingInUpgrade.rend(); ++it) {
        if (std::get<0>(*it) == type) return std::get<1>(*it);
    }
    return requireBuilding(type).level;
}

bool RealtimeCity::isTrainingLandUnit() const {
    const Building* barracks = getBuilding(BuildingType::BARRACKS);
    return barracks && barracks->productionplace.has_value();
}

bool RealtimeCity::isTrainingWaterUnit() const {
    const Building* harbor = getBuilding(BuildingType::HARBOR);
    return harbor && harbor->productionplace.has_value();
}

// ---- rates

namespace {

const PlayerResources& requireMyResources() {
    const PlayerResources* res = RulesContext::current().myPlayerResources();
    // The player factors have no neutral default, so a rate asked for before the record is loaded
    // fails instead of giving a wrong number.
    if (!res) throw ConfigManager::LookupError("my player record is not loaded");
    return *res;
}

}  // namespace

float RealtimeCity::getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(
    LocalResource r) const {
    const PlayerResources& mine = requireMyResources();
    const auto k = static_cast<int32_t>(r);
    // All factors multiply, so a single 0 makes the rate 0. The first factor is the only one that
    // carries the unit, amount per hour.
    return getLocalResourceBuildingRate(r) * getLocalResourceTileboniCivboni(r) *
           getFlagLocalResourceBonus(r) *
           checkedAt(mine.local_resource_science_boni, k, "local_resource_science_boni") *
           getPopulationMultiplier() *
           checkedAt(mine.local_resource_pass_boni, k, "local_resource_pass_boni") *
           ResourceManager::getResourceHappinessFactor();
}

float RealtimeCity::getGlobalResourceRateWithTileboniFlagCivPopulation(GlobalResource r) const {
    // Leaves out science, pass and happiness on purpose: recalcResRatesBase sums this value over
    // the cities, and getGlobalResRateTotal applies those player-wide factors to the sum. Adding
    // them here would count them twice.
    return getGlobalResourceBuildingRate(r) * getPopulationMultiplier() *
           getGlobalResourceTileboniCivboni(r) * getFlagGlobalResourceBonus(r);
}

float RealtimeCity::getGlobalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(
    GlobalResource r) const {
    const PlayerResources& mine = requireMyResources();
    const auto k = static_cast<int32_t>(r);
    // The full rate of this one city, for use on its own; it must not be fed into the player's
    // summed base rates.
    return getGlobalResourceRateWithTileboniFlagCivPopulation(r) *
           checkedAt(mine.global_resource_science_boni, k, "global_resource_science_boni") *
           checkedAt(mine.global_resource_pass_boni, k, "global_resource_pass_boni") *
           ResourceManager::getResourceHappinessFactor();
}

// ---- storages

float RealtimeCity::getStorageCapacity() const {
    return static_cast<float>(requireBuilding(BuildingType::STORAGE).getCurrentLevelConfig().capacity);
}

std::optional<float> RealtimeCity::findStorageCapacity() const {
    // Tested first because getStorageCapacity throws without the building.
    if (!getBuilding(BuildingType::STORAGE)) return std::nullopt;
    return getStorageCapacity();
}

float RealtimeCity::capped(LocalResource r, float v) const {
    // Food passes through uncapped, whatever the storage level.
    if (r != LocalResource::WOOD && r != LocalResource::STONE) return v;
    const std::optional<float> capacity = findStorageCapacity();
    return capacity ? std::min(v, *capacity) : v;
}

float RealtimeCity::getLocalResourceStorage(LocalResource r) const {
    const float stored =
        checkedAt(cityResources.local_resource_storages, static_cast<int32_t>(r), "local storages");
    // A timestamp ahead of the clock would give negative hours and shrink the amount; it counts as
    // no time passed instead.
    const float hours = std::max(0.f, Utils::passedHours(cityResources.last_update_realtime));
    return capped(r,
                  stored + getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(r) * hours);
}

void RealtimeCity::stackUpLocalResourceStorages(int64_t T) {
    if (T < cityResources.last_update_realtime) return;
    // Subtracted as int64 before the cast: near 1.7e12 neighbouring floats lie about 131 seconds
    // apart, so casting the two times first would lose short spans.
    const float elapsedMs = static_cast<float>(T - cityResources.last_update_realtime);
    const auto& storages = cityResources.local_resource_storages;
    // Every new amount is computed before any is stored, so a failing lookup leaves the city as it was.
    std::vector<float> produced(storages.size());
    std::vector<float> updated(storages.size());
    for (size_t k = 0; k < storages.size(); ++k) {
        const auto r = static_cast<LocalResource>(k);
        const float rate = getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(r);
        // Rates are per hour and the span is in milliseconds: 120 per hour over 1800000 ms gives
        // 60.
        produced[k] = rate * elapsedMs / 3600000.f;
        // The cap applies to the total, not to the growth: 980 stored plus 60 with a capacity of
        // 1000 gives 1000. Wood or stone already above the capacity drops to it here.
        updated[k] = capped(r, storages[k] + produced[k]);
    }
    cityResources.local_resource_storages = std::move(updated);
    cityResources.last_update_realtime = T;
    RulesContext& ctx = RulesContext::current();
    // The statistics get the full production, including what the cap cut off: the 60 in that case,
    // not 20.
    for (size_t k = 0; k < produced.size(); ++k)
        ctx.addTotalLocalResourceProduced(static_cast<LocalResource>(k), produced[k]);
}

void RealtimeCity::setLocalResourceStorages(std::vector<float> storages, int64_t unixMs) {
    // Amounts and time are replaced together; keeping the old time would add growth that the new
    // amounts already contain. Nothing is capped or accrued first, and unixMs may lie before the
    // previous time.
    cityResources.local_resource_storages = std::move(storages);
    cityResources.last_update_realtime = unixMs;
}

void RealtimeCity::updateCaches() {
    // Counted in int64 so that a large population times the points per head cannot overflow int32
    // on the way.
    int64_t points = int64_t{pp} * ConfigManager::tables().pointsPerEinwohner;
    for (const auto& b : buildings) {
        // A level's points add up from level 1 to the current one: population 100 at 3 points each
        // and one building whose levels 1 and 2 give 10 and 15 make 325.
        if (!b || b->level <= 0) continue;
        for (int32_t k = 1; k <= b->level; ++k)
            points += ConfigManager::getPointsForBuildingLevel(b->buildingType, k);
    }
    pt = rulemath::saturate<int32_t>(static_cast<double>(points));
}
