/*
 * Counts a cooldown down and carries each overshoot into the next period.
 */
#include "core/geometry/Repeater.h"

void Repeater::update(float dt) {
    cooldown -= dt;
    if (cooldown <= 0.0f) {
        toCall.invoke();
        cooldown += repeatTime;
    }
}
