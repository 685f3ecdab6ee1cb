/*
 * Flies an object in a straight line at constant speed, first to the waypoint if there is one,
 * then to the end, where it destroys itself.
 */
#include "map/objects/FlyingUI.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

void FlyingUI::takeoff(engine::Vector3 to) {
    waypoint.reset();
    end = to;
}

void FlyingUI::takeoff(engine::Vector3 via, engine::Vector3 to) {
    waypoint = via;
    end = to;
}

void FlyingUI::update(float dt) {
    if (!end) return;
    engine::Transform& t = gameObject().transform();
    const engine::Vector3 goal = waypoint ? *waypoint : *end;
    const engine::Vector3 from = t.position();
    const engine::Vector3 way = goal - from;
    const float step = SPEED * dt;
    // Snapping within one step prevents overshoot and leaves no zero-length vector to normalize
    // below. At 0.02 s per frame a step is 30 units.
    if (way.magnitude() <= step) {
        t.setPosition(goal);
        if (waypoint) {
            waypoint.reset();
            return;
        }
        end.reset();
        engine().destroy(&gameObject());
        return;
    }
    t.setPosition(from + way.normalized() * step);
    if (waypoint) {
        engine::Vector3 angles = t.localEulerAngles();
        angles.z += SPIN_DEGREES * dt;
        t.setLocalEulerAngles(angles);
    }
}
