#include "map/objects/FlyUpAndDown.h"

#include <algorithm>

#include "engine/Transform.h"

void FlyUpAndDown::update(float dt) {
    // Clamped on the offset itself, so that the ends are met exactly and the turn is seen.
    const float next = std::clamp(currOffset + speed * dir * dt, 0.f, maxOffset);
    const float step = next - currOffset;
    transform().localPosition += engine::Vector3::up * step;
    currOffset = next;
    if (currOffset == 0.f || currOffset == maxOffset) dir = -dir;
}
