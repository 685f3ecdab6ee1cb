/*
 * Adds the kind of the entity, under the key t, to the fields Entity writes and reads; reading
 * accepts no number but 0.
 */
#include "world/model/MapEntity.h"

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"

void MapEntity::writeFields(nlohmann::json& j) const {
    Entity::writeFields(j);
    j["t"] = static_cast<int32_t>(t);
}

void MapEntity::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    Entity::readFields(obj, path, nesting);
    modeljson::enumField(obj, "t", t, 0, 0, path);
}
