#pragma once

#include <cstdint>
#include <string>

// Enumerations shared by the rules tables and the world model. The model classes take them over as
// their nested names (PlayerEntity::PlayerEntityType, MilitaryPlayerEntity::MilitaryClass,
// HexTile::Terrain, HexTile::Humidity, Player::DiplomacyStatus, RealtimeCity::Building::BuildingType,
// ConfigManager::PlayerFlagSeries::PlayerFlagType), so that the configuration records can name them
// without the model headers. Values travel as JSON numbers; a list of the configuration is indexed by
// the value where the type says so.

enum class PlayerEntityType : int32_t {
    NONE = -1,
    SETTLER = 0,
    SCOUT = 1,
    WARLORD = 2,
    SPEARMAN = 3,
    ARCHER = 4,
    HUNTER = 5,
    FISHERBOAT = 6,
    HORSEMAN = 7,
    SWORDSMAN = 8,
    CATAPULT = 9,
    RANGEDSHIP = 10,
    MELEESHIP = 11,
    TRANSPORTSHIP = 12,
    PIRATESHIPSMALL = 13,
    PIRATESHIPMEDIUM = 14,
    PIRATESHIPLARGE = 15,
    PIRATEBASEWATER = 16,
    CITY = 17,
    PIRATEBASELAND = 18,
};

enum class MilitaryClass : int32_t {
    CAVALRYUNIT = 0,
    MELEEUNIT = 1,
    ANTICAVALRYUNIT = 2,
    RANGEDUNIT = 3,
    SIEGEUNIT = 4,
    BUILDINGUNIT = 5,
    SHIPMELEEUNIT = 6,
    SHIPRANGEDUNIT = 7,
    PIRATEBASE = 8,
};

enum class HexTerrain : int32_t { WATER = 0, LAND = 1, MOUNTAIN = 2 };

enum class HexHumidity : int32_t { DESERT = 0, SAVANNAH = 1, PLAIN = 2, GRAS = 3, JUNGLE = 4 };

enum class DiplomacyStatus : int32_t { NEUTRAL = -1, MINE = 0, ALLY = 1, ENEMY = 2 };

enum class BuildingType : int32_t {
    FARM = 0,
    LUMBERJACK = 1,
    STONEMASON = 2,
    STORAGE = 3,
    MARKET = 4,
    ACADEMY = 5,
    HORSESTABLE = 6,
    BLACKSMITH = 7,
    BARRACKS = 8,
    HARBOR = 9,
    WALL = 10,
};

enum class BuildingCategory : int32_t { PRODUCTION = 0, MILITARY = 1, EPIC = 2 };

enum class PlayerFlagType : int32_t {
    NONE = -1,
    BASERESOURCEFLAG = 0,
    CITYHEALINGFLAG = 1,
    FOODFLAG = 2,
    SCIENCEFLAG = 3,
    GOLDFLAG = 4,
    STRATEGICRESOURCEFLAG = 5,
    BUILDINGSPEEDFLAG = 6,
};

// Four families of four tiers, numbered family x 4 + tier.
enum class CraftingResource : int32_t {
    CRAFTING_BASIC_1_0 = 0,
    CRAFTING_BASIC_1_1 = 1,
    CRAFTING_BASIC_1_2 = 2,
    CRAFTING_BASIC_1_3 = 3,
    CRAFTING_BASIC_2_0 = 4,
    CRAFTING_BASIC_2_1 = 5,
    CRAFTING_BASIC_2_2 = 6,
    CRAFTING_BASIC_2_3 = 7,
    CRAFTING_DAMAGE_0 = 8,
    CRAFTING_DAMAGE_1 = 9,
    CRAFTING_DAMAGE_2 = 10,
    CRAFTING_DAMAGE_3 = 11,
    CRAFTING_TANK_0 = 12,
    CRAFTING_TANK_1 = 13,
    CRAFTING_TANK_2 = 14,
    CRAFTING_TANK_3 = 15,
};

// Member names, which double as language keys ("SPEARMAN", "MELEEUNIT", "FARM"). A value without a
// member gives its decimal text, as an enumeration's text form does.
std::string enumName(PlayerEntityType v);
std::string enumName(MilitaryClass v);
std::string enumName(BuildingType v);
