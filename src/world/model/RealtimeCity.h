#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"
#include "world/rules/ConfigManager.h"

// One of my own cities with its live economy: buildings, build queue, flag and local storages (wood,
// stone, food) that grow by the clock between two world-state loads. Arrives with my player record;
// action answers replace its storages. Main thread only.
class RealtimeCity {
public:
    struct Building {
        using BuildingType = ::BuildingType;
        using BuildingCategory = ::BuildingCategory;

        BuildingType buildingType{};
        int32_t level = 0;
        // The unit in training in a BARRACKS or HARBOR: (unit type, start round, tier).
        std::optional<std::tuple<PlayerEntityType, int32_t, int32_t>> productionplace;

        const ConfigManager::BuildingConfig& getBuildingConfig() const;
        // offset 0: the current level's configuration, 1: the next one's.
        const ConfigManager::BuildingConfig::BuildingLevelConfig& getCurrentLevelConfig(
            int32_t offset = 0) const;
    };

    struct CityResources {
        int64_t last_update_realtime = 0;             // Unix ms at which local_resource_storages was exact
        std::vector<float> global_resource_boni;      // by GlobalResource: the city's tile bonus
        std::vector<float> global_resource_civ_boni;  // by GlobalResource: civilisation bonus
        std::vector<float> local_resource_storages;   // by LocalResource
        std::vector<float> local_resource_boni;
        std::vector<float> local_resource_civ_boni;
    };

    // Reads the JSON record (keys are the field names, hexes in the "x-y" form); nullopt with the reason
    // in *error for a record of the wrong shape.
    static std::optional<RealtimeCity> fromJson(const nlohmann::json& j, std::string* error = nullptr);

    // ---- buildings and yields (configuration misses raise ConfigManager::LookupError)
    // buildings[type]; null when the city has no such building.
    Building* getBuilding(BuildingType type);
    const Building* getBuilding(BuildingType type) const;
    // Hourly yield of the producing building's current level: LUMBERJACK for WOOD, STONEMASON for STONE,
    // FARM for FOOD; any other value raises std::invalid_argument "res does not exist". A city without
    // the producing building makes none of it.
    float getLocalResourceBuildingRate(LocalResource r) const;
    // MARKET for GOLD, BLACKSMITH for IRON, ACADEMY for SCIENCE, HORSESTABLE for HORSE; 0 for others
    // and without the producing building.
    float getGlobalResourceBuildingRate(GlobalResource r) const;
    // Those of FARM, LUMBERJACK, STONEMASON and STORAGE that the city lacks, in that order. Without a
    // producer the city makes none of its resource; without the storage wood and stone have no
    // capacity to stop at.
    std::vector<BuildingType> missingEconomyBuildings() const;
    float getLocalResourceTileboniCivboni(LocalResource r) const;
    float getGlobalResourceTileboniCivboni(GlobalResource r) const;
    float getPopulationMultiplier() const;
    float getFlagLocalResourceBonus(LocalResource r) const;
    float getFlagGlobalResourceBonus(GlobalResource r) const;
    float getFlagBuildingTimeBonus() const;
    int32_t getDamage() const;
    int32_t getMaxHp() const;
    int32_t getBuildingLevelAfterRunningUpgrades(BuildingType type) const;
    bool isTrainingLandUnit() const;
    bool isTrainingWaterUnit() const;

    // ---- rates per hour
    float getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(LocalResource r) const;
    float getGlobalResourceRateWithTileboniFlagCivPopulation(GlobalResource r) const;
    float getGlobalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(GlobalResource r) const;

    // ---- storages
    // Stored amount plus the growth since the last accrual; wood and stone at most the storage capacity
    // (with a STORAGE building).
    float getLocalResourceStorage(LocalResource r) const;
    // Accrues every local storage to T (Unix ms). A T before the last accrual (a clock step backwards)
    // changes nothing, so that time is never counted twice and storages never shrink by it.
    void stackUpLocalResourceStorages(int64_t T);
    void setLocalResourceStorages(std::vector<float> storages, int64_t unixMs);
    // Recomputes the city's points pt.
    void updateCaches();

    // Storage capacity of the STORAGE building's current level.
    float getStorageCapacity() const;
    // The same; none without a STORAGE building.
    std::optional<float> findStorageCapacity() const;

    // ---- record (fields in the server's order)
    Int2D p{};       // the city's hex
    int64_t i = -1;  // city id
    std::string name;
    int32_t h = 0;     // current hit points
    int32_t pp = 0;    // population
    bool iC = false;   // coastal
    bool iCa = false;  // capital
    Int2D claimedforNextRound{};
    std::vector<Int2D> cF;  // claimed hexes
    int32_t l = 0;          // city level
    CityResources cityResources;
    std::vector<std::optional<Building>> buildings;  // by BuildingType; null where the city has none
    // The build queue, oldest first: (type, target level, finish Unix ms).
    std::vector<std::tuple<BuildingType, int32_t, int64_t>> buildingInUpgrade;
    // (flag type, level, cooldown)
    std::optional<std::tuple<PlayerFlagType, int32_t, int64_t>> flag;
    int32_t pt = 0;  // points

    // Not part of the record: the accrual reported that it cannot run as the rules say (once per city).
    bool accrualFaultReported = false;

private:
    const Building& requireBuilding(BuildingType type) const;
    // Current level configuration's yield of the producer; 0 without the building.
    float producerRate(BuildingType producer, bool global) const;
    float flagBonus(PlayerFlagType matching) const;
    // v at most the storage capacity when r is capped (WOOD, STONE) and the city has a STORAGE.
    float capped(LocalResource r, float v) const;
};
