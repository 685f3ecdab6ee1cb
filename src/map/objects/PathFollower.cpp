/*
 * Alternates between standing and walking on two timers, and while walking steers towards the
 * current path point, wrapping to the first after the last.
 */
#include "map/objects/PathFollower.h"

#include <random>

#include "core/geometry/Utils.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

float randomIn(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(Utils::prng());
}

}  // namespace

void PathFollower::start() {
    // Each walker begins standing for its own random time, so that several don't set off in step.
    standStillCooldown = randomIn(10.f, 15.f);
    standStillTimeLeft = randomIn(0.5f, 5.f);
}

void PathFollower::update(float dt) {
    if (standStillTimeLeft > 0.f) {
        standStillTimeLeft -= dt;
        if (standStillTimeLeft <= 0.f) setWalking(true);
        // Standing returns here, so the cooldown below counts walking time only.
        return;
    }
    if (!pathPoints.empty()) {
        engine::Transform& t = transform();
        const Vector3 target = pathPoints[static_cast<size_t>(currentIndex)]->transform().position();
        t.setPosition(t.position() + t.forward() * (speed * dt));
        // Turns by a fraction of the remaining angle, about 0.025 at 60 frames per second, so the
        // walker curves towards the point instead of snapping round.
        t.setRotation(Quaternion::lerp(t.rotation(), Quaternion::lookRotation(target - t.position()),
                                       dt * rotateSpeed));
        if (Vector3::distance(t.position(), target) < reachThreshold)
            currentIndex = (currentIndex + 1) % static_cast<int32_t>(pathPoints.size());
    }
    standStillCooldown -= dt;
    if (standStillCooldown < 0.f) {
        standStillCooldown = randomIn(10.f, 15.f);
        standStillTimeLeft = randomIn(2.f, 8.f);
        setWalking(false);
    }
}

void PathFollower::setWalking(bool walking) {
    if (auto* animator = gameObject().getComponentInChildren<engine::Animator>())
        animator->setBool("isWalking", walking);
}
