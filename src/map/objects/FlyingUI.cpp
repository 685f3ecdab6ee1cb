#include "map/objects/FlyingUI.h"

#include <algorithm>
#include <random>

#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

using engine::Vector3;

namespace {
float randomIn(float from, float to) {
    return std::uniform_real_distribution<float>(from, to)(Utils::prng());
}
}  // namespace

void FlyingUI::takeoff(Vector3 end) {
    startPos = transform().position();
    endPos = end;
    useFirstPos = false;
    firstPosReached = false;
    currprogress = 0.f;
    currprogressspeed = 0.1f;
    flying = true;
}

void FlyingUI::takeoff(Vector3 first, Vector3 end) {
    startPos = transform().position();
    firstPos = first;
    endPos = end;
    useFirstPos = true;
    firstPosReached = false;
    currprogress = 0.f;
    currprogressspeed = randomIn(1.f, 4.f);
    rotationSpeed = randomIn(-400.f, 400.f);
    flying = true;
}

void FlyingUI::update(float dt) {
    if (!flying) return;
    if (useFirstPos && !firstPosReached) {
        currprogressspeed = std::max(currprogressspeed - currprogressacceleration * dt, 1.f);
        currprogress = std::min(currprogress + currprogressspeed * dt, MAX_PROGRESS);
        const Vector3 at = startPos + (firstPos - startPos) * std::clamp(currprogress, 0.f, 1.f);
        transform().setPosition(at);
        if (Vector3::distance(at, firstPos) < WAYPOINT_REACHED_DISTANCE || currprogress >= 1.f) {
            firstPosReached = true;
            currprogress = 0.f;
            currprogressspeed = randomIn(0.1f, 0.6f);
        }
    } else {
        currprogressspeed += currprogressacceleration * END_ACCELERATION_FACTOR * dt;
        currprogress = std::min(currprogress + currprogressspeed * dt, 1.f);
        const Vector3 from = useFirstPos ? firstPos : startPos;
        transform().setPosition(from + (endPos - from) * currprogress);
    }
    transform().rotate({0.f, 0.f, rotationSpeed * dt});
    if (currprogress >= 1.f && (!useFirstPos || firstPosReached)) {
        flying = false;
        engine().destroy(&gameObject());
    }
}
