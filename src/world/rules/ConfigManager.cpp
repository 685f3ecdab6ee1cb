#include "world/rules/ConfigManager.h"

#include <cmath>

#include "account/OberServerConfig.h"
#include "world/rules/CheckedIndex.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

// ---- the tables

int32_t ConfigManager::loadedConfigHash = 0;
int32_t ConfigManager::pointsPerEinwohner = 0;
int32_t ConfigManager::spawnRingCount = 0;
int64_t ConfigManager::flagCooldown = 0;
float ConfigManager::unitUpgradeCostFactor = 0;
int32_t ConfigManager::premiumBuildingQueueLength = 0;
int32_t ConfigManager::nonPremiumBuildingQueueLength = 0;
int32_t ConfigManager::premiumResearchQueueLength = 0;
int32_t ConfigManager::nonPremiumResearchQueueLength = 0;
ConfigManager::GoldenPassLootConfig ConfigManager::goldenPassLootConfig;
std::optional<std::vector<ConfigManager::FlagPack>> ConfigManager::flagPacks;
std::vector<ConfigManager::QuestConfig> ConfigManager::questConfigs;
std::vector<ConfigManager::PlayerFlagSeries> ConfigManager::playerFlagSeries;
std::vector<ConfigManager::PirateBaseConfig> ConfigManager::pirateBaseConfigs;
std::vector<ConfigManager::CraftingResourceExchange> ConfigManager::craftingResourceExchanges;
std::vector<ConfigManager::TuppesLevelConfig> ConfigManager::tuppesLevelConfigs;
std::vector<ConfigManager::RuinenPresetConfig> ConfigManager::ruinenPresetConfigs;
std::vector<ConfigManager::ResearchConfig> ConfigManager::researchConfigs;
std::vector<ConfigManager::BuildingConfig> ConfigManager::buildingConfigs;
std::optional<std::vector<ConfigManager::CampaignLevel>> ConfigManager::campaignLevels;
std::vector<ConfigManager::ResourceAmount<LocalResource>> ConfigManager::crownCosts;
std::vector<ConfigManager::ResourceExtraInfo<LocalResource>> ConfigManager::extraLocalResInfos;
std::vector<ConfigManager::ResourceExtraInfo<GlobalResource>> ConfigManager::extraGlobalResInfos;
std::vector<ConfigManager::Civilization> ConfigManager::civs;
ConfigManager::HappinessConfig ConfigManager::happinessConfig;
std::vector<ConfigManager::PlayerEntitySeriesConfig> ConfigManager::unitConfigs;
nlohmann::json ConfigManager::militaryUnitGroups;
nlohmann::json ConfigManager::militaryFightBonuses;
int32_t ConfigManager::cityFieldVisionRange = 0;
int32_t ConfigManager::cityMaxExpansionRange = 0;
std::vector<float> ConfigManager::tileFoodBonusFactor;
float ConfigManager::healthBasedDmgReductionFactor = 0;
int32_t ConfigManager::maxClanMembers = 0;
int32_t ConfigManager::clanKickBlockRounds = 0;
std::vector<ConfigManager::ItemSeries> ConfigManager::itemSeries;
float ConfigManager::itemRefundFactor = 0;
int32_t ConfigManager::maxRuinDistance = 0;
float ConfigManager::vellmarkWinPercentage = 0;
int32_t ConfigManager::vellmarkWinDurationinRounds = 0;
std::vector<int32_t> ConfigManager::settlerCostFactors;
std::vector<int32_t> ConfigManager::warlordCostFactors;
std::vector<float> ConfigManager::populationBonusFactors;
std::vector<int64_t> ConfigManager::populationIncreaseThresholds;

bool ConfigManager::isInitialized(int32_t configHash) {
    return worldConfigRead && configHash == loadedConfigHash;
}

bool ConfigManager::initOberConfig(std::string_view oberConfig, std::string* error) {
    auto config = OberServerConfig::fromJson(oberConfig, error);
    if (!config) return false;
    oberServerConfig = std::make_shared<const OberServerConfig>(std::move(*config));
    return true;
}

// ---- lookups

const ConfigManager::PlayerEntitySeriesConfig& ConfigManager::getUnitSeriesConfig(
    PlayerEntityType entityType) {
    return checkedAt(unitConfigs, static_cast<int32_t>(entityType), "unit series");
}

const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig& ConfigManager::getUnitConfig(
    PlayerEntityType entityType, int32_t level) {
    return getUnitSeriesConfig(entityType).levelAt(level);
}

const ConfigManager::BuildingConfig& ConfigManager::getBuildingConfig(BuildingType type) {
    return checkedAt(buildingConfigs, static_cast<int32_t>(type), "buildings");
}

const ConfigManager::ResearchConfig& ConfigManager::getResearchConfig(int32_t id) {
    return checkedAt(researchConfigs, id, "research tree");
}

const ConfigManager::ItemSeries& ConfigManager::getItemSeries(int32_t id) {
    return checkedAt(itemSeries, id, "item series");
}

// ---- record operations

const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig&
ConfigManager::PlayerEntitySeriesConfig::levelAt(int32_t level) const {
    return checkedAt(levels, level, "levels of unit series " + enumName(type));
}

std::string ConfigManager::PlayerEntitySeriesConfig::getTranslatedName(int32_t level) const {
    return RulesContext::current().getText(enumName(type) + std::to_string(level));
}

std::string ConfigManager::PlayerEntitySeriesConfig::getTranslatedDesc(int32_t level) const {
    return RulesContext::current().getText(enumName(type) + std::to_string(level) + "_desc");
}

std::string ConfigManager::PlayerEntitySeriesConfig::getTranslatedUnitGroup() const {
    if (!ismilitary) return RulesContext::current().getText("civilunit");
    return RulesContext::current().getText(enumName(militaryunitgroup));
}

const ConfigManager::BuildingConfig::BuildingLevelConfig& ConfigManager::BuildingConfig::levelAt(
    int32_t level) const {
    return checkedAt(levels, level, "levels of building " + enumName(id));
}

std::string ConfigManager::BuildingConfig::getTranslatedName() const {
    return RulesContext::current().getText(enumName(id));
}

const ConfigManager::ResearchConfig::ResearchLevel& ConfigManager::ResearchConfig::levelAt(
    int32_t level) const {
    return checkedAt(levels, level, "levels of research " + std::to_string(id));
}

std::string ConfigManager::ResearchConfig::getTranslatedName() const {
    return RulesContext::current().getText("RESEARCH" + std::to_string(id));
}

std::string ConfigManager::ResearchConfig::getTranslatedDesc() const {
    return RulesContext::current().getText("RESEARCH" + std::to_string(id) + "_desc");
}

const ConfigManager::ItemSeries::Item& ConfigManager::ItemSeries::levelAt(int32_t lvl) const {
    return checkedAt(level, lvl, "levels of item series " + std::to_string(id));
}

std::string ConfigManager::ItemSeries::getTranslatedName(int32_t lvl) const {
    return RulesContext::current().getText("item" + std::to_string(id) + "-" + std::to_string(lvl));
}

std::vector<ConfigManager::CraftingResourceAmount> ConfigManager::ItemSeries::calcRefunds(
    int32_t forLevel) const {
    std::vector<CraftingResourceAmount> out;
    const Item& item = levelAt(forLevel);
    out.reserve(item.costs.size());
    for (const auto& cost : item.costs) {
        float refund = itemRefundFactor * static_cast<float>(cost.amount);
        out.emplace_back(cost.craftingresourceID, rulemath::ceilToInt32(refund));
    }
    return out;
}

ConfigManager::ItemSeries::Item::Effect ConfigManager::ItemSeries::Item::Effect::getDefault() {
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
        if (m.affected == affected) return m.factor;
    }
    return std::nullopt;
}
