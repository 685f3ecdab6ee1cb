/*
 * Keeps the player's global resources growing with the clock and drives the once-a-second accrual
 * of global and city storages. The base rates are a sum over the cities made by
 * recalcResRatesBase; the player-wide factors are applied when a rate is read. As in a city, the
 * stored amounts and last_update_realtime are one unit, which accrual advances and a new set of
 * storages replaces. Most functions need my player record and throw LookupError without it, while
 * the periodic update checks for it and turns accrual failures into reports.
 */
#include "world/model/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "world/model/RealtimeCity.h"
#include "world/model/WorldModelReport.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

namespace {

PlayerResources& requireMyResources() {
    PlayerResources* res = RulesContext::current().myPlayerResources();
    if (!res) throw ConfigManager::LookupError("my player record is not loaded");
    return *res;
}

}  // namespace

std::optional<PlayerResources> PlayerResources::fromJson(const nlohmann::json& j, std::string* error) {
    using namespace jsonread;
    try {
        const Path root{};
        const json& o = requireObject(j, root);
        // Local until the end, so a ReadError returns nullopt and never a partly filled record.
        PlayerResources r;
        field(o, "last_update_realtime", r.last_update_realtime, root);
        field(o, "global_resource_storage", r.global_resource_storage, root);
        field(o, "global_resource_rates", r.global_resource_rates, root);
        field(o, "global_resource_science_boni", r.global_resource_science_boni, root);
        field(o, "global_resource_pass_boni", r.global_resource_pass_boni, root);
        field(o, "local_resource_science_boni", r.local_resource_science_boni, root);
        field(o, "local_resource_pass_boni", r.local_resource_pass_boni, root);
        field(o, "crafting_resource_storage", r.crafting_resource_storage, root);
        return r;
    } catch (const ReadError& e) {
        if (error) *error = std::string("player resources: ") + e.what();
        return std::nullopt;
    }
}

float ResourceManager::getResourceHappinessFactor() {
    const MyPlayerFacts* me = RulesContext::current().myself();
    if (!me) throw ConfigManager::LookupError("my player record is not loaded");
    const float percent = ConfigManager::tables().happinessConfig.resourceProduction *
                          static_cast<float>(me->happiness) * 100.f;
    // Rounded to a whole percent, with halves going to the even neighbour. With resourceProduction
    // 0.125, happiness 1 gives 12.5 percent, rounded to 12 and a factor of 1.12; happiness 3 gives
    // 37.5, rounded to 38 and 1.38.
    return 1.f + static_cast<float>(rulemath::roundHalfEven(percent)) / 100.f;
}

float ResourceManager::getGlobalResRateTotal(GlobalResource r) {
    const PlayerResources& mine = requireMyResources();
    const auto k = static_cast<int32_t>(r);
    // global_resource_rates holds the base sum of the last recalcResRatesBase or of the record, so
    // a change in a city shows here only after a recalculation.
    return checkedAt(mine.global_resource_rates, k, "global_resource_rates") *
           checkedAt(mine.global_resource_science_boni, k, "global_resource_science_boni") *
           checkedAt(mine.global_resource_pass_boni, k, "global_resource_pass_boni") *
           getResourceHappinessFactor();
}

float ResourceManager::getGlobalResStorage(GlobalResource r) {
    const PlayerResources& mine = requireMyResources();
    const float stored =
        checkedAt(mine.global_resource_storage, static_cast<int32_t>(r), "global_resource_storage");
    const float hours = std::max(0.f, Utils::passedHours(mine.last_update_realtime));
    // A projection only: neither the amount nor the time is written, so repeated calls do not
    // accrue anything. Global resources have no capacity.
    return stored + getGlobalResRateTotal(r) * hours;
}

void ResourceManager::recalcResRatesBase() {
    PlayerResources& mine = requireMyResources();
    // Summed apart from the live list, so a city whose lookup throws leaves the old rates in
    // force. Time since the last accrual is later charged at the new rates, as nothing is accrued
    // here.
    std::vector<float> rates(mine.global_resource_rates.size(), 0.f);
    // The length of the rate list is kept, and entries without a matching storage end at 0: with 6
    // rates and 4 storages, the last two are 0.
    const size_t n = std::min(rates.size(), mine.global_resource_storage.size());
    RulesContext::current().forEachMyCity([&](RealtimeCity& city) {
        for (size_t k = 0; k < n; ++k)
            rates[k] +=
                city.getGlobalResourceRateWithTileboniFlagCivPopulation(static_cast<GlobalResource>(k));
    });
    mine.global_resource_rates = std::move(rates);
}

void ResourceManager::stackUpGlobalResStorage(int64_t T) {
    PlayerResources& mine = requireMyResources();
    // A clock step backwards adds nothing and keeps the last accrual time, so no time counts twice.
    if (T < mine.last_update_realtime) return;
    const float elapsedMs = static_cast<float>(T - mine.last_update_realtime);
    // Computed for all resources before any is added, because a rate lookup can throw; a failure
    // then leaves amounts and time as they were, and the next run covers the whole span.
    std::vector<float> produced(mine.global_resource_storage.size());
    for (size_t k = 0; k < produced.size(); ++k)
        produced[k] = getGlobalResRateTotal(static_cast<GlobalResource>(k)) * elapsedMs / 3600000.f;
    for (size_t k = 0; k < produced.size(); ++k) mine.global_resource_storage[k] += produced[k];
    mine.last_update_realtime = T;
    RulesContext& ctx = RulesContext::current();
    for (size_t k = 0; k < produced.size(); ++k)
        ctx.addTotalGlobalResourceProduced(static_cast<GlobalResource>(k), produced[k]);
}

void ResourceManager::setGlobalResourceStorage(const std::vector<float>& storages, int64_t unixMs,
                                               bool noRattle) {
    PlayerResources& mine = requireMyResources();
    // Accruing first books the production up to unixMs in the statistics before the prediction is
    // overwritten. With noRattle neither the booking nor the comparison takes place.
    if (!noRattle) {
        stackUpGlobalResStorage(unixMs);
        RulesContext& ctx = RulesContext::current();
        const size_t n = std::min(storages.size(), mine.global_resource_storage.size());
        for (size_t k = 0; k < n; ++k) {
            const auto r = static_cast<GlobalResource>(k);
            // Has to run before the new list is stored, since it compares against the predicted
            // amount. A prediction of 249.4 against a new 250 differs by 0.6 and stays quiet; a
            // new 240 gives -9.4 and rattles.
            const float difference = storages[k] - getGlobalResStorage(r);
            if (std::fabs(difference) > 1.f) ctx.rattleResource(r, difference);
        }
    }
    // Taken over whole, including its length, which sets how many resources later accruals cover.
    mine.global_resource_storage = storages;
    mine.last_update_realtime = unixMs;
}

bool ResourceManager::setGlobalResourceStorageRaw(const nlohmann::json& answer) {
    using namespace jsonread;
    int64_t time = 0;
    std::vector<float> storages;
    try {
        const Path root{};
        const json& o = requireObject(answer, root);
        // Both parts are read into locals before anything is applied, so an answer of the wrong
        // shape returns false with the storages unchanged.
        required(o, "Item1", time, root);
        read(requireArray(member(o, "Item2", root), Path{&root, "Item2", 0}), storages,
             Path{&root, "Item2", 0});
    } catch (const ReadError&) {
        return false;
    }
    // Outside the try block: a missing player record still surfaces as LookupError and is not
    // mistaken for a malformed answer.
    setGlobalResourceStorage(storages, time, false);
    return true;
}

int64_t ResourceManager::getCraftingResStorage(int32_t id) {
    return checkedAt(requireMyResources().crafting_resource_storage, id, "crafting_resource_storage");
}

void ResourceManager::addCraftingResourceStorage(int32_t id, int64_t amount) {
    int64_t& stored =
        checkedAt(requireMyResources().crafting_resource_storage, id, "crafting_resource_storage");
    int64_t sum = 0;
    // The builtin returns true on overflow, and the sign of amount tells which limit was crossed:
    // 10 added to 5 below the maximum stays at the maximum instead of wrapping to a negative
    // count.
    if (__builtin_add_overflow(stored, amount, &sum))
        sum = amount > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    stored = sum;
}

namespace {

std::string buildingNames(const std::vector<BuildingType>& types) {
    std::string out;
    for (BuildingType t : types) out += (out.empty() ? "" : ", ") + enumName(t);
    return out;
}

// Accrues one city's storages. What keeps it from accruing as the rules say is reported once per city;
// a city whose accrual fails stays as it was, and the others go on.
void accrueCity(RealtimeCity& city, int64_t now) {
    const auto fault = [&city](const std::string& what) {
        // One flag serves both messages below, so a city already reported for missing buildings
        // stays silent if its accrual throws later.
        if (city.accrualFaultReported) return;
        city.accrualFaultReported = true;
        reportWorldModelAnomaly("city " + std::to_string(city.i) + ": " + what);
    };
    // Only reported, not a reason to stop: the resources that do have a producer still grow.
    if (const auto missing = city.missingEconomyBuildings(); !missing.empty())
        fault("no " + buildingNames(missing) + "; its storages accrue without them");
    try {
        city.stackUpLocalResourceStorages(now);
    } catch (const std::exception& e) {
        fault(std::string("storages not accrued: ") + e.what());
    }
}

}  // namespace

void ResourceManager::updateResourceStatistics(float frameSeconds) {
    statisticUpdateCoolDown -= frameSeconds;
    if (statisticUpdateCoolDown >= 0) return;
    // Adding 1 instead of setting 1 keeps the overshoot, so the average pace stays at one run per
    // second: 0.01 left minus a frame of 0.016 gives -0.006 and then 0.994. After a long frame the
    // next few calls each run until the value is positive again, which adds nothing twice because
    // accrual goes by the clock.
    statisticUpdateCoolDown += 1;
    RulesContext& ctx = RulesContext::current();
    if (!ctx.myPlayerResources()) return;  // no world with my record loaded: nothing grows
    // Read once, so the global storages and the cities are all accrued to the same instant.
    const int64_t now = Utils::Now();
    // Runs every frame of the in-game scene: a failure is reported when it starts, not every second.
    static bool globalAccrualFailing = false;
    try {
        stackUpGlobalResStorage(now);
        // Cleared on success, so a failure that returns after a good run is reported again.
        globalAccrualFailing = false;
    } catch (const std::exception& e) {
        if (!globalAccrualFailing)
            reportWorldModelAnomaly(std::string("global storages not accrued: ") + e.what());
        globalAccrualFailing = true;
    }
    // Runs even when the global accrual failed, as the cities keep their own amounts and times.
    ctx.forEachMyCity([now](RealtimeCity& city) { accrueCity(city, now); });
}
