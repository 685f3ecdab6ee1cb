/*
 * Extends Entity by one stored number, its kind; the protected constructors mean that an object
 * can come into being only through a derived class.
 */
#pragma once

#include <cstdint>

#include "world/model/Entity.h"

// An entity that belongs to no player: a ruin.
class MapEntity : public Entity {
public:
    // A new member also needs a higher upper bound in readFields, which now accepts 0 to 0.
    enum class MapEntityType : int32_t { RUINE = 0 };

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    MapEntityType t = MapEntityType::RUINE;

protected:
    MapEntity() = default;
    MapEntity(const MapEntity&) = default;
    MapEntity& operator=(const MapEntity&) = default;
};
