/*
 * Draws a random speed once, at start, for each animator found, so equal clips drift apart.
 */
#include "map/objects/AnimalAnimController.h"

#include <random>

#include "core/geometry/Utils.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"

void AnimalAnimController::start() {
    std::uniform_real_distribution<float> speed(MIN_SPEED, MAX_SPEED);
    for (engine::Animator* animator : gameObject().getComponentsInChildren<engine::Animator>(true))
        animator->speed = speed(Utils::prng());
}
