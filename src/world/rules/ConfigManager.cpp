/*
 * Keeps the current game rules as an immutable set of tables that can be swapped while other
 * threads read, and answers lookups, text keys and item refunds from it. A change goes through
 * publish, which takes a snapshot, builds a successor from it and installs that only if the
 * snapshot is still current, otherwise starts again. The static lookups load the live pointer and
 * forward to the member lookups of Tables, which check the position before indexing a list.
 * Records then resolve their own levels in the same checked way and build translation keys for the
 * active RulesContext.
 */
#include "world/rules/ConfigManager.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "account/OberServerConfig.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

// ---- the tables

namespace {

using Tables = ConfigManager::Tables;

// The published tables. A lookup takes `live` in one atomic load and reads the tables it points to; a
// holder takes a share of `current`. (Not std::atomic<std::shared_ptr>: the standard library's lock
// inside it is invisible to ThreadSanitizer, which then reports races that are none.)
struct Published {
    std::mutex lock;                                                           // publishers and holders
    std::shared_ptr<const Tables> current = std::make_shared<const Tables>();  // guarded by lock
    std::shared_ptr<const Tables> previous;  // guarded by lock; alive for lookups that took it just before
    // Declared after current because members are initialised in declaration order and this one
    // takes its first pointer from there.
    std::atomic<const Tables*> live{current.get()};
};

Published& published() {
    // Never destroyed: a pool task may still look up while the process ends.
    static Published* p = new Published();
    return *p;
}

// Publishes next if the current tables are still `expected`; whether it did. The tables two
// publications old are released after the lock.
bool publishIfCurrent(std::shared_ptr<const Tables> next, const Tables* expected) {
    Published& p = published();
    // Declared before the guard, so it is destroyed after the guard has unlocked; freeing a whole
    // set of tables then never holds up others waiting for the lock.
    std::shared_ptr<const Tables> released;
    std::lock_guard lock(p.lock);
    // Comparing addresses is enough because the caller still holds a share of the expected tables,
    // so their address cannot be reused by a newer set.
    if (p.current.get() != expected) return false;
    // With Z previous, A current and B next, the inner exchange installs B and yields A, and the
    // outer one keeps A as previous and hands Z to released.
    released = std::exchange(p.previous, std::exchange(p.current, std::move(next)));
    // The release order pairs with the acquire load in tables(): a reader that sees the new
    // pointer also sees the fully built contents behind it.
    p.live.store(p.current.get(), std::memory_order_release);
    return true;
}

}  // namespace

const ConfigManager::Tables& ConfigManager::tables() {
    return *published().live.load(std::memory_order_acquire);
}

std::shared_ptr<const ConfigManager::Tables> ConfigManager::snapshot() {
    Published& p = published();
    // Copying the shared_ptr needs the lock because a publisher may be replacing that same object;
    // the share taken outlives any number of later publications.
    std::lock_guard lock(p.lock);
    return p.current;
}

void ConfigManager::editTables(const std::function<void(Tables&)>& edit) {
    publish([&](const Tables& current) {
        // The edit works on a private copy, so readers never see it half done, and an edit that
        // throws leaves the published tables untouched.
        auto next = std::make_shared<Tables>(current);
        edit(*next);
        return next;
    });
}

void ConfigManager::publish(const std::function<std::shared_ptr<const Tables>(const Tables& current)>& make) {
    // Built outside the lock, so that `make` may look at the tables; tried again when another
    // publication came between.
    for (;;) {
        const std::shared_ptr<const Tables> base = snapshot();
        if (publishIfCurrent(make(*base), base.get())) return;
    }
}

bool ConfigManager::isInitialized(int32_t configHash) {
    // One reference serves both fields, so the flag and the hash come from the same publication.
    const Tables& t = tables();
    // The empty starting tables carry hash 0, so without the flag a query for hash 0 would succeed
    // before any document was read.
    return t.documentRead && configHash == t.loadedConfigHash;
}

bool ConfigManager::initOberConfig(std::string_view oberConfig, std::string* error) {
    auto config = OberServerConfig::fromJson(oberConfig, error);
    if (!config) return false;
    oberServerConfig = std::make_shared<const OberServerConfig>(std::move(*config));
    return true;
}

// ---- lookups

const ConfigManager::PlayerEntitySeriesConfig& ConfigManager::Tables::getUnitSeriesConfig(
    PlayerEntityType entityType) const {
    return checkedAt(unitConfigs, static_cast<int32_t>(entityType), "unit series");
}

const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig& ConfigManager::Tables::getUnitConfig(
    PlayerEntityType entityType, int32_t level) const {
    // Two checks run in turn, first the series and then the level within it, so either can fail
    // the lookup.
    return getUnitSeriesConfig(entityType).levelAt(level);
}

const ConfigManager::BuildingConfig& ConfigManager::Tables::getBuildingConfig(BuildingType type) const {
    return checkedAt(buildingConfigs, static_cast<int32_t>(type), "buildings");
}

const ConfigManager::ResearchConfig& ConfigManager::Tables::getResearchConfig(int32_t id) const {
    // Only the position counts: the record's own id is not compared, so the list must be ordered
    // by id without gaps.
    return checkedAt(researchConfigs, id, "research tree");
}

const ConfigManager::ItemSeries& ConfigManager::Tables::getItemSeries(int32_t id) const {
    return checkedAt(itemSeries, id, "item series");
}

const ConfigManager::PlayerEntitySeriesConfig& ConfigManager::getUnitSeriesConfig(
    PlayerEntityType entityType) {
    // Each static lookup loads the live pointer anew, so two calls in a row may answer from
    // different publications; values that must agree should come from one snapshot.
    return tables().getUnitSeriesConfig(entityType);
}

const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig& ConfigManager::getUnitConfig(
    PlayerEntityType entityType, int32_t level) {
    return tables().getUnitConfig(entityType, level);
}

const ConfigManager::BuildingConfig& ConfigManager::getBuildingConfig(BuildingType type) {
    return tables().getBuildingConfig(type);
}

const ConfigManager::ResearchConfig& ConfigManager::getResearchConfig(int32_t id) {
    return tables().getResearchConfig(id);
}

const ConfigManager::ItemSeries& ConfigManager::getItemSeries(int32_t id) {
    return tables().getItemSeries(id);
}

// ---- record operations

const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig&
ConfigManager::PlayerEntitySeriesConfig::levelAt(int32_t level) const {
    return checkedAt(levels, level, [&] { return "levels of unit series " + enumName(type); });
}

std::string ConfigManager::PlayerEntitySeriesConfig::getTranslatedName(int32_t level) const {
    return RulesContext::current().getText(enumName(type) + std::to_string(level));
}

std::string ConfigManager::PlayerEntitySeriesConfig::getTranslatedDesc(int32_t level) const {
    return RulesContext::current().getText(enumName(type) + std::to_string(level) + "_desc");
}

std::string ConfigManager::PlayerEntitySeriesConfig::getTranslatedUnitGroup() const {
    // Civil units share one text, and their militaryunitgroup is not consulted.
    if (!ismilitary) return RulesContext::current().getText("civilunit");
    return RulesContext::current().getText(enumName(militaryunitgroup));
}

const ConfigManager::BuildingConfig::BuildingLevelConfig& ConfigManager::BuildingConfig::levelAt(
    int32_t level) const {
    return checkedAt(levels, level, [&] { return "levels of building " + enumName(id); });
}

std::string ConfigManager::BuildingConfig::getTranslatedName() const {
    return RulesContext::current().getText(enumName(id));
}

const ConfigManager::ResearchConfig::ResearchLevel& ConfigManager::ResearchConfig::levelAt(
    int32_t level) const {
    return checkedAt(levels, level, [&] { return "levels of research " + std::to_string(id); });
}

int32_t ConfigManager::ResearchConfig::gridColumn(int32_t documentColumn) {
    // The factor 2.0 makes the product a double, which cannot overflow: column 3 gives 6, while
    // 1500000000 gives 3000000000 and is cut to 2147483647.
    return rulemath::saturate<int32_t>(2.0 * documentColumn);
}

std::string ConfigManager::ResearchConfig::getTranslatedName() const {
    return RulesContext::current().getText("RESEARCH" + std::to_string(id));
}

std::string ConfigManager::ResearchConfig::getTranslatedDesc() const {
    return RulesContext::current().getText("RESEARCH" + std::to_string(id) + "_desc");
}

const ConfigManager::ItemSeries::Item& ConfigManager::ItemSeries::levelAt(int32_t lvl) const {
    // Here `level` is the member list of items and `lvl` the position in it.
    return checkedAt(level, lvl, [&] { return "levels of item series " + std::to_string(id); });
}

std::string ConfigManager::ItemSeries::getTranslatedName(int32_t lvl) const {
    return RulesContext::current().getText("item" + std::to_string(id) + "-" + std::to_string(lvl));
}

std::vector<ConfigManager::CraftingResourceAmount> ConfigManager::ItemSeries::calcRefunds(
    int32_t forLevel) const {
    std::vector<CraftingResourceAmount> out;
    const Item& item = levelAt(forLevel);
    const float factor = tables().itemRefundFactor;
    out.reserve(item.costs.size());
    for (const auto& cost : item.costs) {
        float refund = factor * static_cast<float>(cost.amount);
        // Each cost is rounded up separately: with a factor of 0.5, an amount of 5 gives 2.5 and
        // returns 3.
        out.emplace_back(cost.craftingresourceID, rulemath::ceilToInt32(refund));
    }
    return out;
}

ConfigManager::ItemSeries::Item::Effect ConfigManager::ItemSeries::Item::Effect::getDefault() {
    // Factors start at 1 and whole-number bonuses stay 0, so adding a healing increment of 0.25
    // gives 1.25. The two lists are created empty, ready to be appended to, while the restriction
    // lists stay absent.
    Effect e;
    e.healing = 1;
    e.meleedmg = 1;
    e.rangeddmg = 1;
    e.special.emplace();
    e.bonus_multiplier.emplace();
    return e;
}

std::optional<float> ConfigManager::ItemSeries::Item::Effect::firstMultiplier(
    std::string_view affected) const {
    if (!bonus_multiplier) return std::nullopt;
    for (const auto& m : *bonus_multiplier) {
        // The first match wins and duplicates are not combined: FOREST at 1.2 followed by FOREST
        // at 1.5 gives 1.2.
        if (m.affected == affected) return m.factor;
    }
    return std::nullopt;
}
