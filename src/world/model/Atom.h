#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"
#include "engine/math/Vector3.h"

// Something with a hex and an id on the world map: the base of the map entities, of a player's unit
// records and of the own cities.
class Atom {
public:
    virtual ~Atom() = default;

    // World position of the centre of hex p at height offset 0.
    engine::Vector3 getPosition() const;

    Int2D p;        // odd-r hex position
    int64_t i = 0;  // entity id; -1 on an anonymous entity

protected:
    Atom() = default;
    Atom(int64_t id, Int2D position) : p(position), i(id) {}
    Atom(const Atom&) = default;
    Atom& operator=(const Atom&) = default;
};
