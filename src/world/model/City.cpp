/*
 * Looks up a city's combat values by its level and wall level, and adds the city's own fields to
 * the JSON record that its base class reads and writes.
 */
#include "world/model/City.h"

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"

int32_t City::getMeleeDamage() const {
    return ConfigManager::getCityDamage(l, wL);
}

int32_t City::getMaxHp() const {
    return ConfigManager::getCityMaxHealth(l, wL);
}

void City::writeFields(nlohmann::json& j) const {
    MilitaryPlayerEntity::writeFields(j);
    if (!name.empty()) j["name"] = name;
    j["pp"] = pp;
    j["iC"] = iC;
    j["iCa"] = iCa;
    j["cF"] = modeljson::hexList(cF);
    j["wL"] = wL;
    j["pt"] = pt;
}

void City::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    // The base class fills its part first; the keys below must stay the same as in writeFields, or
    // a written record loses values when read back.
    MilitaryPlayerEntity::readFields(obj, path, nesting);
    jsonread::field(obj, "name", name, path);
    jsonread::field(obj, "pp", pp, path);
    jsonread::field(obj, "iC", iC, path);
    jsonread::field(obj, "iCa", iCa, path);
    modeljson::hexList(obj, "cF", cF, path);
    jsonread::field(obj, "wL", wL, path);
    jsonread::field(obj, "pt", pt, path);
}
