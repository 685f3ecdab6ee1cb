/*
 * Writes and reads a ruin as the base entity's JSON fields plus its own pS.
 */
#include "world/model/Ruine.h"

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

void Ruine::writeFields(nlohmann::json& j) const {
    MapEntity::writeFields(j);
    // readFields looks up this same key, so change both together.
    j["pS"] = pS;
}

void Ruine::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    MapEntity::readFields(obj, path, nesting);
    jsonread::field(obj, "pS", pS, path);
}
