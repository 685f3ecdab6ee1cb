/*
 * Derives an atom's world position from its hex on each call; nothing is cached.
 */
#include "world/model/Atom.h"

#include "core/geometry/Utils.h"

engine::Vector3 Atom::getPosition() const {
    return Utils::coordToVec(p, 0.0f);
}
