/*
 * Works out a civil unit's range and walkable terrain from its configuration, and extends the base
 * class's JSON record with three fields.
 */
#include "world/model/CivilUnit.h"

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

#include "world/model/HexTile.h"

float CivilUnit::getRange(const EquippedItems*) const {
    return m + static_cast<float>(getConfig().range);
}

bool CivilUnit::canWalkOnTerrain(const HexTile& tile) const {
    // Exact match with one terrain: a series whose fieldtype is LAND is refused on WATER and on
    // MOUNTAIN.
    return tile.t == getSeriesConfig().fieldtype;
}

void CivilUnit::writeFields(nlohmann::json& j) const {
    PlayerEntity::writeFields(j);
    j["m"] = m;
    j["s"] = s;
    j["b"] = b;
}

void CivilUnit::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    PlayerEntity::readFields(obj, path, nesting);
    jsonread::field(obj, "m", m, path);
    jsonread::field(obj, "s", s, path);
    jsonread::field(obj, "b", b, path);
}
