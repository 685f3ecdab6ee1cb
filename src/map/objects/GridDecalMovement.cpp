/*
 * Converts the object's local position to a hex each frame and moves the decal, at height 0, only
 * when that hex changes.
 */
#include "map/objects/GridDecalMovement.h"

#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

void GridDecalMovement::update(float) {
    const Int2D hex = Utils::vecToCoord(transform().localPosition);
    if (hex == currBLposition) return;
    if (gridDecal)
        gridDecal->transform().localPosition = Utils::coordToVec(hex + Int2D{x_offset, z_offset}, 0.f);
    currBLposition = hex;
}
