#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/OberServerConfig.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/ResourceAmount.h"
#include "core/types/WorldEnums.h"

class FightMap;
class RulesContext;
struct Int2D;
struct RuleEntity;
struct RuleTile;

// The rules of the world being played, read from the world configuration document into tables, and the
// formulas that compute game values from them. The tables are one immutable snapshot: initWorldConfig
// reads a document into fresh tables and publishes them in one step (on the world-state loader's pool
// task, or on the main thread in the campaign), and every reader, on any thread, sees either the old
// tables or the new ones, whole. Lists are looked up by position: a building's index is its
// BuildingType, a unit series' index its PlayerEntityType, a research's, quest's, item series',
// civilisation's and flag pack's index its id.
class ConfigManager {
public:
    // Unit ages; an item effect applies from its min_zeitalter on.
    enum class Zeitalter : int32_t { ANTIKE = 0, RENASSAINCE = 1, MODERNE = 2 };

    // A position or id that the tables do not hold (also: no document read yet).
    class LookupError : public std::out_of_range {
    public:
        using std::out_of_range::out_of_range;
    };

    // ---- records of the document, fields in document order

    template <class T>
    using ResourceAmount = ::ResourceAmount<T>;

    template <class T>
    struct ResourceExtraInfo {
        T resourceID{};
        float amount = 0;            // not used by the client
        float huntermultiplier = 0;  // scales a hunter's or fisher boat's collect rate for this resource
    };

    struct CraftingResourceAmount {
        CraftingResource craftingresourceID{};
        int32_t amount = 0;
        CraftingResourceAmount() = default;
        CraftingResourceAmount(CraftingResource id, int32_t amount)
            : craftingresourceID(id), amount(amount) {}
        bool operator==(const CraftingResourceAmount&) const = default;
    };

    struct CraftingResourceExchange {
        int32_t exchangeID = 0;
        CraftingResource resourceIDFrom{};
        CraftingResource resourceIDTo{};
        float factor = 0;  // units of the target resource per unit of the source
    };

    struct PlayerEntitySeriesConfig {
        struct PlayerEntityConfig {
            int32_t tier = 0;
            int32_t range = 0;  // movement per round
            int32_t visionrange = 0;
            std::vector<ResourceAmount<GlobalResource>> costs;  // training costs
            int32_t buildtime = 0;                              // training rounds
            int32_t hp = 0;
            int32_t damage = 0;
            int32_t attackrange = 0;
            int32_t rangedamage = 0;
            int32_t transportsize = 0;
            int64_t collectrate = 0;  // a hunter's or fisher boat's yield
        };

        PlayerEntityType type{};
        HexTerrain fieldtype{};  // WATER for ships, LAND for land units
        std::vector<PlayerEntityConfig> levels;
        bool ismilitary = false;
        bool israngeattack = false;
        MilitaryClass militaryunitgroup{};

        const PlayerEntityConfig& levelAt(int32_t level) const;
        std::string getTranslatedName(int32_t level) const;  // key SPEARMAN2 for SPEARMAN at level 2
        std::string getTranslatedDesc(int32_t level) const;  // the same key + "_desc"
        std::string getTranslatedUnitGroup() const;
        bool isNaval() const { return fieldtype == HexTerrain::WATER; }
        bool isHunter() const { return levelAt(0).collectrate != 0; }
        bool isTransporter() const { return levelAt(0).transportsize != 0; }
    };

    struct BuildingConfig {
        struct Boni {
            int32_t hp = 0;  // the wall's addition to a city's hit points
            int32_t dmg = 0;
        };
        struct BuildingLevelConfig {
            int32_t level = 0;
            int64_t duration = 0;  // ms to build this level
            ResourceAmount<GlobalResource> globalYield;
            ResourceAmount<LocalResource> localYield;  // per hour
            std::vector<ResourceAmount<LocalResource>> costs;
            int32_t trainTimeReduction = 0;
            int32_t capacity = 0;  // storage capacity
            Boni boni;
        };

        BuildingType id{};
        bool isBlockedForGeming = false;
        BuildingCategory buildingcategory{};
        std::vector<BuildingLevelConfig> levels;

        const BuildingLevelConfig& levelAt(int32_t level) const;
        std::string getTranslatedName() const;
    };

    struct ResearchConfig {
        enum class ResearchCategory : int32_t { UNIT = 0, ECONOMY = 1, SPECIAL = 2 };

        struct ResearchLevel {
            int64_t duration = 0;  // ms
            std::vector<ResourceAmount<GlobalResource>> costs;
            int32_t limit = 0;           // for researches that grant a number
            float resourceIncrease = 0;  // for researches that grant a factor
        };

        static constexpr int32_t ARMYSIZEID = 0;
        static constexpr int32_t TUPPESSIZEID = 2;
        static constexpr int32_t TRAININGTIMECOSTS1ID = 13;
        static constexpr int32_t BUILDINGSPEED1ID = 15;
        static constexpr int32_t HUNTERPRODUCTION1ID = 21;
        static constexpr int32_t FISHPRODUCTION1ID = 22;
        static constexpr int32_t NEWAGERESEARCH1 = 23;
        static constexpr int32_t TRAININGTIMECOSTS2ID = 36;
        static constexpr int32_t BUILDINGSPEED2ID = 38;
        static constexpr int32_t HUNTERPRODUCTION2ID = 43;
        static constexpr int32_t FISHPRODUCTION2ID = 44;
        static constexpr int32_t NEWAGERESEARCH2 = 45;
        static constexpr int32_t TRAININGTIMECOSTS3ID = 58;
        static constexpr int32_t BUILDINGSPEED3ID = 60;
        static constexpr int32_t HUNTERPRODUCTION3ID = 65;
        static constexpr int32_t FISHPRODUCTION3ID = 66;
        static constexpr int32_t TRAININGTIMECOSTS4ID = 67;

        int32_t id = 0;
        std::vector<int32_t> one_dependencies;   // each researched (level >= 0) first
        std::vector<int32_t> full_dependencies;  // each at its last level first
        int32_t row = 0;
        int32_t column = 0;  // doubled when read
        ResearchCategory category{};
        std::vector<ResearchLevel> levels;
        PlayerEntityType unitType{};
        std::optional<GlobalResource> globalResourceID;
        std::optional<LocalResource> localResourceID;

        const ResearchLevel& levelAt(int32_t level) const;
        // The tree's grid column of a column as the document gives it: doubled, so that the columns
        // between the nodes carry the lines; a double beyond the integer range stops at its end.
        static int32_t gridColumn(int32_t documentColumn);
        std::string getTranslatedName() const;  // "RESEARCH" + id
        std::string getTranslatedDesc() const;  // "RESEARCH" + id + "_desc"
    };

    struct ItemSeries {
        enum class Category : int32_t {
            HELMET = 0,
            WEAPON = 1,
            SHOES = 2,
            PANTS = 3,
            GLOVES = 4,
            CHESTPLATE = 5,
            RING = 6,
            BELT = 7,
        };

        struct Item {
            // One effect of an item level. Read from the document it holds increments; the neutral effect
            // of getDefault is what they are added to. A restriction list that is absent restricts nothing.
            struct Effect {
                struct BonusMultiplier {
                    std::string affected;  // "SSS", "FLANK", "FOREST", "FLACHLAND", "MISSING_HEALTH"
                    float factor = 0;
                    BonusMultiplier() = default;
                    BonusMultiplier(std::string affected, float factor)
                        : affected(std::move(affected)), factor(factor) {}
                };

                float healing = 0;
                float meleedmg = 0;
                float rangeddmg = 0;
                int32_t armor = 0;
                int32_t movementspeed = 0;
                int32_t attackrange = 0;
                std::optional<std::vector<BonusMultiplier>> bonus_multiplier;
                std::optional<std::vector<std::string>> special;
                std::optional<std::vector<DiplomacyStatus>> restr_starttile;
                std::optional<std::vector<MilitaryClass>> restr_for;
                std::optional<std::vector<MilitaryClass>> restr_against;
                Zeitalter min_zeitalter = Zeitalter::ANTIKE;
                bool only_and_always_against_barb = false;

                static Effect getDefault();
                // The factor of the first multiplier for the named bonus, if the list has one.
                std::optional<float> firstMultiplier(std::string_view affected) const;
            };

            int32_t level = 0;
            std::vector<CraftingResourceAmount> costs;  // crafting cost of reaching this level
            std::vector<Effect> effects;
        };

        int32_t id = 0;
        Category category{};
        std::vector<Item> level;  // index = item level

        const Item& levelAt(int32_t level) const;
        std::string getTranslatedName(int32_t level) const;  // "item" + id + "-" + level
        // What one disassembled item of that level returns.
        std::vector<CraftingResourceAmount> calcRefunds(int32_t forLevel) const;
    };

    struct PlayerFlagSeries {
        using PlayerFlagType = ::PlayerFlagType;
        struct PlayerFlag {
            int32_t tier = 0;
            float bonus = 0;  // factor
        };
        PlayerFlagType id{};
        std::vector<PlayerFlag> levels;
    };

    struct FlagPack {
        int32_t id = 0;
        int32_t gems = 0;
        std::vector<int32_t> levelprobability;  // relative weight of each flag level
    };

    struct PirateBaseConfig {
        int32_t tier = 0;
        int32_t maxShips = 0;
        int32_t ship1Tier = 0;
        int32_t ship2Tier = 0;
        int32_t ship3Tier = 0;
        std::vector<int32_t> chestLootAmountsPerChestTier;
    };

    struct ChestResourceLootConfig {
        std::optional<GlobalResource> globalResourceID;
        std::optional<LocalResource> localResourceID;
        float chance = 0;  // 0 to 1
        int32_t min = 0;
        int32_t max = 0;
        bool hidden = false;
    };

    struct ChestCraftingResourceLootConfig {
        CraftingResource craftingresourceID{};
        float chance = 0;
        int32_t min = 0;
        int32_t max = 0;
        bool hidden = false;
    };

    struct ChestConfig {
        int32_t id = 0;
        std::vector<ChestResourceLootConfig> resourceContent;
        std::vector<ChestCraftingResourceLootConfig> craftingContent;
    };

    struct RuinenPresetConfig {
        int32_t id = 0;
        std::vector<ChestConfig> chests;
    };

    struct TuppesLevelConfig {
        int32_t level = 0;
        float multiplier = 0;  // loot multiplier
        int64_t dauer = 0;     // expedition ms
        int32_t kisten = 0;    // chests per expedition
        int32_t xpneeded = 0;
    };

    struct Dependency {
        int32_t id = 0;
        int32_t stage = 0;
    };

    struct QuestStageConfig {
        int64_t threshold = 0;
        std::vector<Dependency> dependencies;
        std::vector<ResourceAmount<GlobalResource>> globalResourceRewards;
        std::vector<ResourceAmount<LocalResource>> localResourceRewards;
    };

    struct QuestConfig {
        int32_t questID = 0;
        std::vector<QuestStageConfig> stages;
    };

    struct GoldenPassLootConfig {
        enum class GoldenPassActionType : int32_t {
            BUILDING_UPGRADE_FINISHED = 0,
            EXPLORER_FINISHED = 1,
            KILL_UNIT = 2,
            RESEARCH_FINISH = 3,
            FOUND_CITY = 4,
            CAPTURE_CITY = 5,
            DESTROY_PIRATEBASE = 6,
        };
        struct Level {
            struct Reward {
                std::optional<GlobalResource> globalResourceID;
                std::optional<LocalResource> localResourceID;
                bool isBuildingSpeed = false;
                int32_t chestTier = -1;  // -1 = none
                int32_t flagTier = -1;   // -1 = none
                float amount = 0;
                bool isPercent = false;
            };
            int32_t id = 0;
            std::optional<Reward> rewardNonPremium;
            std::optional<Reward> rewardPremium;
        };

        int32_t pointsPerLevel = 0;
        int32_t passLevelRewardMultiplierResource = 0;
        int32_t passLevelRewardMultiplierChest = 0;
        int32_t passLevelRewardMultiplierFlag = 0;
        std::vector<int32_t> pointsPerAction;  // by GoldenPassActionType
        std::vector<Level> levelList;
        std::optional<Level::Reward> infiniteReward;
    };

    struct HappinessConfig {
        int32_t minHappiness = 0;
        int32_t maxHappiness = 0;
        int32_t defaultHappiness = 0;
        int32_t baseMinusPointsForUnit = 0;
        int32_t baseMinusPointsForCity = 0;
        int32_t basePlusPointsForUnit = 0;
        int32_t basePlusPointsForCity = 0;
        int32_t maxMinusPointsForUnit = 0;
        int32_t maxMinusPointsForCity = 0;
        int32_t maxPlusPointsForUnit = 0;
        int32_t maxPlusPointsForCity = 0;
        float pointDiffFactorStepsize = 0;
        float resourceProduction = 0;  // bonus per happiness point
        float researchSpeed = 0;
        float buildingSpeed = 0;
        float unitTrainRoundIncrease = 0;   // while my happiness is below 1
        float unitTrainRoundReduction = 0;  // at a happiness of 1 or more
    };

    struct Civilization {
        struct SpecialUnit {
            PlayerEntityType unitType{};
            float hp_bonus = 0;  // fractions: the special unit's values are multiplied by 1 + the fraction
            float damage_bonus = 0;
            float productionBonus = 0;
            std::vector<int32_t> tierList;  // levels of that unit type that count as special
        };
        struct EconomicBonus {
            float bonus = 0;
            std::optional<GlobalResource> globalResourceYield;
            std::optional<LocalResource> localResourceYield;
            std::optional<HexTerrain> terrainRestriction;
            std::optional<HexHumidity> humidityRestriction;
            std::optional<GlobalResource> globalResourceRestriction;
            std::optional<LocalResource> localResourceRestriction;
        };

        int32_t id = 0;
        std::string name;
        int32_t gemPrice = 0;  // 0 = free
        SpecialUnit specialUnit;
        std::vector<EconomicBonus> economicBonuses;
    };

    struct CampaignLevel {
        struct Loot {
            std::optional<std::pair<int32_t, int32_t>> flagChest;
            int32_t gems = 0;
        };
        int32_t id = 0;
        int32_t maxUnitCount = 0;
        int32_t minTotalStars = 0;
        int32_t maxTurnsForStar = 0;
        std::optional<std::pair<PlayerEntityType, int32_t>> recommendedUnit;        // (type, level)
        std::vector<std::tuple<PlayerEntityType, int32_t, int32_t>> maxUnitCounts;  // (type, count, level)
        std::vector<Loot> lootPerStar;
    };

    // One bonus row of the fight preview.
    using FightModifier = std::pair<float, std::string>;

    // ---- the tables

    // Everything one world configuration document sets: empty until the first initWorldConfig, replaced
    // as a whole by every later one, never changed once published. The lookups have the same meaning
    // as the static ones of ConfigManager, on these tables.
    struct Tables {
        int32_t loadedConfigHash = 0;
        bool documentRead = false;  // false only for the empty tables before the first read
        int32_t pointsPerEinwohner = 0;
        int32_t spawnRingCount = 0;
        int64_t flagCooldown = 0;
        float unitUpgradeCostFactor = 0;
        int32_t premiumBuildingQueueLength = 0;
        int32_t nonPremiumBuildingQueueLength = 0;
        int32_t premiumResearchQueueLength = 0;
        int32_t nonPremiumResearchQueueLength = 0;
        GoldenPassLootConfig goldenPassLootConfig;
        std::optional<std::vector<FlagPack>> flagPacks;
        std::vector<QuestConfig> questConfigs;
        std::vector<PlayerFlagSeries> playerFlagSeries;
        std::vector<PirateBaseConfig> pirateBaseConfigs;
        std::vector<CraftingResourceExchange> craftingResourceExchanges;
        std::vector<TuppesLevelConfig> tuppesLevelConfigs;
        std::vector<RuinenPresetConfig> ruinenPresetConfigs;
        std::vector<ResearchConfig> researchConfigs;
        std::vector<BuildingConfig> buildingConfigs;
        std::optional<std::vector<CampaignLevel>> campaignLevels;
        std::vector<ResourceAmount<LocalResource>> crownCosts;
        std::vector<ResourceExtraInfo<LocalResource>> extraLocalResInfos;
        std::vector<ResourceExtraInfo<GlobalResource>> extraGlobalResInfos;
        std::vector<Civilization> civs;
        HappinessConfig happinessConfig;
        std::vector<PlayerEntitySeriesConfig> unitConfigs;
        nlohmann::json militaryUnitGroups;    // array by MilitaryClass, kept as read
        nlohmann::json militaryFightBonuses;  // "fightmodifier", kept as read
        int32_t cityFieldVisionRange = 0;
        int32_t cityMaxExpansionRange = 0;
        std::vector<float> tileFoodBonusFactor;
        float healthBasedDmgReductionFactor = 0;
        int32_t maxClanMembers = 0;
        int32_t clanKickBlockRounds = 0;
        std::vector<ItemSeries> itemSeries;
        float itemRefundFactor = 0;
        int32_t maxRuinDistance = 0;
        float vellmarkWinPercentage = 0;
        int32_t vellmarkWinDurationinRounds = 0;
        std::vector<int32_t> settlerCostFactors;
        std::vector<int32_t> warlordCostFactors;
        std::vector<float> populationBonusFactors;
        std::vector<int64_t> populationIncreaseThresholds;

        const PlayerEntitySeriesConfig& getUnitSeriesConfig(PlayerEntityType entityType) const;
        const PlayerEntitySeriesConfig::PlayerEntityConfig& getUnitConfig(PlayerEntityType entityType,
                                                                          int32_t level) const;
        const BuildingConfig& getBuildingConfig(BuildingType type) const;
        const ResearchConfig& getResearchConfig(int32_t id) const;
        const ItemSeries& getItemSeries(int32_t id) const;
    };

    // The main server's configuration, kept with its record; main thread only.
    static inline std::shared_ptr<const OberServerConfig>& oberServerConfig = OberServerConfig::current;

    // Any thread. The tables published last, to be read at once: a reference into them (and every
    // reference the static lookups return) stays valid until the second publication after it was taken,
    // because a publication keeps the tables it replaces alive until the next one. Code that keeps rules
    // across a world load, or reads them on another thread for longer, holds a snapshot instead.
    static const Tables& tables();
    // Any thread. The tables published last, held: one whole document for as long as it is kept.
    static std::shared_ptr<const Tables> snapshot();
    // Any thread. Publishes a copy of the current tables changed by `edit`, in one step, for rules set
    // by hand (tests, tools); `edit` may run more than once when another publication comes between.
    static void editTables(const std::function<void(Tables&)>& edit);

    // ---- reading

    // Reads the whole document and keeps configHash as loadedConfigHash. The document is read into a
    // fresh set of tables that replaces the current one only when every part was read: on failure
    // (a missing required key, a value of the wrong kind or range) every table and loadedConfigHash stay
    // as they were, the reason goes to *error and the result is false.
    [[nodiscard]] static bool initWorldConfig(const nlohmann::json& worldConfig, int32_t configHash,
                                              std::string* error = nullptr);
    // Reads a document into tables of its own, published nowhere: a server or tool that computes with
    // the rules of another document than the world's (the campaign levels). Null on failure, the reason
    // in *error. Any thread.
    static std::shared_ptr<const Tables> readWorldConfig(const nlohmann::json& worldConfig,
                                                         int32_t configHash, std::string* error = nullptr);
    // A document has been read and it was the one with this hash.
    static bool isInitialized(int32_t configHash);
    // The main server's configuration ("open/getConfig"); a text that does not read keeps the old one.
    [[nodiscard]] static bool initOberConfig(std::string_view oberConfig, std::string* error = nullptr);

    // ---- lookups by position in the current tables; LookupError for a position they do not hold

    static const std::vector<PlayerEntitySeriesConfig>& getUnitSeriesConfigs() {
        return tables().unitConfigs;
    }
    static const PlayerEntitySeriesConfig& getUnitSeriesConfig(PlayerEntityType entityType);
    static const PlayerEntitySeriesConfig::PlayerEntityConfig& getUnitConfig(PlayerEntityType entityType,
                                                                             int32_t level);
    static const std::vector<BuildingConfig>& getBuildingConfigs() { return tables().buildingConfigs; }
    static const BuildingConfig& getBuildingConfig(BuildingType type);
    static const std::vector<ResearchConfig>& getResearchConfigs() { return tables().researchConfigs; }
    static const ResearchConfig& getResearchConfig(int32_t id);
    static const ItemSeries& getItemSeries(int32_t id);

    // ---- rule formulas (single precision; rounding takes halves to the even neighbour)

    // Gem price of the remaining time at the joined world's speed.
    static int32_t calcTimeToGems(int64_t millis);
    // Damage factor of a wounded unit: 1 at full health, 1 - f at 0 hit points.
    static float getHealthBasedDmgFactor(const RuleEntity& unit,
                                         const ItemSeries::Item::Effect& cumulatedItemEffect);
    // The same on the given tables.
    static float getHealthBasedDmgFactor(const Tables& tables, const RuleEntity& unit,
                                         const ItemSeries::Item::Effect& cumulatedItemEffect);
    // The bonus rows for `you` in a fight with `other` on attackedField.
    static std::vector<FightModifier> calcFightModifiers(
        const FightMap& entityContext, Int2D attackedField, const RuleEntity& you, const RuleEntity& other,
        const ItemSeries::Item::Effect& cumulatedItemEffectYou);
    // The same on the given tables, with diplomacy and texts from the given world.
    static std::vector<FightModifier> calcFightModifiers(
        const Tables& tables, const RulesContext& world, const FightMap& entityContext, Int2D attackedField,
        const RuleEntity& you, const RuleEntity& other,
        const ItemSeries::Item::Effect& cumulatedItemEffectYou);
    static void addTerrainBonus(std::string_view terrainType, bool forAttacker,
                                std::vector<FightModifier>& result, const RuleEntity& attacker,
                                float bonusMultiplier);
    static float getTileBaseFoodBonusFactor(const RuleTile& tile);
    static int32_t getUnitCostFactor(PlayerEntityType type);
    static int64_t getNextPopulationCost(int32_t currentPopulation);
    static bool canIFightThisPlayerEntity(const RuleEntity& playerEntity);
    static int32_t getPointsForBuildingLevel(BuildingType buildingType, int32_t lvl);
    // 0 for a research the tree does not hold and for level -1: such a research counts as not researched.
    static int32_t getPointsForResearch(int32_t resId, int32_t lvl);
    static int32_t getMaxBuildingQueueLength();
    static int32_t getMaxResearchQueueLength();
    static int32_t getCityMaxHealth(int32_t cityLevel, int32_t wallLevel);
    static int32_t getCityMaxHealth(const Tables& tables, int32_t cityLevel, int32_t wallLevel);
    static int32_t getCityDamage(int32_t cityLevel, int32_t wallLevel);
    static int32_t getCityDamage(const Tables& tables, int32_t cityLevel, int32_t wallLevel);
    static Zeitalter getZeitalter(int32_t unitLevel, PlayerEntityType type);
    static Zeitalter getZeitalter(const Tables& tables, int32_t unitLevel, PlayerEntityType type);

private:
    // Publishes make(current tables) in one step; `make` runs again when another publication came
    // between.
    static void publish(const std::function<std::shared_ptr<const Tables>(const Tables& current)>& make);
};
