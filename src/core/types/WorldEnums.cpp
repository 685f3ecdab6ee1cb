/*
 * Turns enum values into their member names, using the number as an index into one fixed table per
 * enum. The tables must follow the header's numbering, so a new or moved member needs the same
 * change here.
 */
#include "core/types/WorldEnums.h"

#include <array>

namespace {

template <size_t N>
std::string nameAt(const std::array<const char*, N>& names, int32_t v) {
    // The sign is tested before the cast, since -1 as size_t would be a huge number. With 9 names,
    // 8 gives the last one and 9 gives the text "9".
    if (v >= 0 && static_cast<size_t>(v) < N) return names[static_cast<size_t>(v)];
    return std::to_string(v);
}

}  // namespace

std::string enumName(PlayerEntityType v) {
    static constexpr std::array<const char*, 19> names = {
        "SETTLER",         "SCOUT",           "WARLORD",       "SPEARMAN",        "ARCHER",
        "HUNTER",          "FISHERBOAT",      "HORSEMAN",      "SWORDSMAN",       "CATAPULT",
        "RANGEDSHIP",      "MELEESHIP",       "TRANSPORTSHIP", "PIRATESHIPSMALL", "PIRATESHIPMEDIUM",
        "PIRATESHIPLARGE", "PIRATEBASEWATER", "CITY",          "PIRATEBASELAND",
    };
    // NONE is -1, which no table position can hold; without this line it would come out as "-1".
    if (v == PlayerEntityType::NONE) return "NONE";
    return nameAt(names, static_cast<int32_t>(v));
}

std::string enumName(MilitaryClass v) {
    static constexpr std::array<const char*, 9> names = {
        "CAVALRYUNIT",  "MELEEUNIT",     "ANTICAVALRYUNIT", "RANGEDUNIT", "SIEGEUNIT",
        "BUILDINGUNIT", "SHIPMELEEUNIT", "SHIPRANGEDUNIT",  "PIRATEBASE",
    };
    return nameAt(names, static_cast<int32_t>(v));
}

std::string enumName(BuildingType v) {
    static constexpr std::array<const char*, 11> names = {
        "FARM",        "LUMBERJACK", "STONEMASON", "STORAGE", "MARKET", "ACADEMY",
        "HORSESTABLE", "BLACKSMITH", "BARRACKS",   "HARBOR",  "WALL",
    };
    return nameAt(names, static_cast<int32_t>(v));
}
