/*
 * Ranks the entities that share a hex, turns their rotation data into a quaternion, and reads and
 * writes the fields common to entity records. writeFields and readFields use the same four keys
 * and must change together.
 */
#include "world/model/Entity.h"

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/ModelJson.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"

const EntitySerializerSettings Entity::ENTITY_SERIALIZATION_NAME_BINDER{};

int32_t Entity::EntityHierarchyComparer::priority(const Entity* e) {
    if (dynamic_cast<const City*>(e)) return 0;
    if (dynamic_cast<const MilitaryUnit*>(e)) return 1;  // ships and transport ships included
    if (dynamic_cast<const CivilUnit*>(e)) return 2;
    // A null pointer also ends up here, because dynamic_cast of null gives null, so callers may
    // compare empty pointers.
    return std::numeric_limits<int32_t>::max();
}

int32_t Entity::EntityHierarchyComparer::compare(const Entity* a, const Entity* b) const {
    const int32_t pa = priority(a), pb = priority(b);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

engine::Quaternion Entity::getRotation() const {
    // The test is for presence, not value: a pR of 0 still overrides r.
    return engine::Quaternion::euler(0.0f, pR ? *pR : Utils::rotIndexToEulerY(r), 0.0f);
}

void Entity::writeFields(nlohmann::json& j) const {
    j["p"] = p.toText();
    j["i"] = i;
    // An absent pR writes no key, which keeps it distinct from a yaw of 0.
    if (pR) j["pR"] = *pR;
    j["r"] = r;
}

void Entity::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t) {
    modeljson::hex(obj, "p", p, path);
    jsonread::field(obj, "i", i, path);
    jsonread::field(obj, "pR", pR, path);
    jsonread::field(obj, "r", r, path);
}
