#pragma once

#include "engine/Component.h"
#include "engine/math/Vector3.h"

// An icon that flies into the HUD (loot, rewards): straight to its end, or first to a waypoint and
// then on, spinning about its own z axis, speeding up towards the end; it destroys itself on
// arrival. Whoever spawns it calls takeoff. Main thread.
class FlyingUI final : public engine::Component {
public:
    static constexpr float WAYPOINT_REACHED_DISTANCE = 0.1f;
    static constexpr float MAX_PROGRESS = 3.f;
    static constexpr float END_ACCELERATION_FACTOR = 2.2f;

    // Straight from here to end.
    void takeoff(engine::Vector3 end);
    // From here to first, then to end, spinning.
    void takeoff(engine::Vector3 first, engine::Vector3 end);

    void update(float dt) override;

    engine::Vector3 startPos, firstPos, endPos;  // world positions
    float currprogress = 0.f;
    float currprogressspeed = 0.f;
    float currprogressacceleration = 1.2f;
    float rotationSpeed = 0.f;  // degrees/s
    bool firstPosReached = false;
    bool useFirstPos = false;

private:
    bool flying = false;  // until takeoff it waits where it was put
};
