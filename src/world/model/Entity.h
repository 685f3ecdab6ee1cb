#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Quaternion.h"
#include "world/model/Atom.h"

class EntitySceneObject;
class EntitySerializerSettings;

namespace jsonread {
struct Path;
}

// A thing that stands on a hex of the world map: a city, a unit, a pirate base or a ruin. The world
// server sends entities as JSON records with short field names (the field names below) inside the round
// activity of each chunk; the client writes them back in the same form into its activity cache.
class Entity : public Atom {
public:
    // The serializer settings every reader and writer of entity JSON uses: type tags under "$type"
    // (first in the object) where a record stands in a place declared as a base class or as IUnit,
    // null values left out. Made once; holds no state, so it is shared between threads.
    static const EntitySerializerSettings ENTITY_SERIALIZATION_NAME_BINDER;

    // Orders the entities of one hex: the city, then military units and ships, then civil units, then
    // everything else (pirate bases, ruins) and null.
    struct EntityHierarchyComparer {
        static int32_t priority(const Entity* e);
        // Negative, 0 or positive, by ascending priority.
        int32_t compare(const Entity* a, const Entity* b) const;
        bool operator()(const Entity* a, const Entity* b) const { return compare(a, b) < 0; }
        template <class P>
        bool operator()(const P& a, const P& b) const {
            return compare(a.get(), b.get()) < 0;
        }
    };

    // By pR degrees about the vertical axis when present, else by the rotation index r.
    engine::Quaternion getRotation() const;

    // The record's fields into / from a JSON object (no type tag). readFields throws
    // jsonread::ReadError; nesting counts the ships this record is loaded on.
    virtual void writeFields(nlohmann::json& j) const;
    virtual void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting);

    std::optional<float> pR;  // yaw in degrees; when absent the rotation index applies
    int32_t r = 0;            // rotation index 0-5, one per hex direction
    // The entity's scene object; owned by the map's object pool, never part of the JSON record.
    EntitySceneObject* container = nullptr;

protected:
    Entity() = default;
    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;
};
