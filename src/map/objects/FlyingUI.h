#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/math/Vector3.h"

// An interface element that flies to a point of the screen and destroys itself on arrival: straight,
// or via a waypoint while it spins. The HUD sends resource icons and chests with it. Main thread.
class FlyingUI final : public engine::Component {
public:
    static constexpr float SPEED = 1'500.f;       // world units per second
    static constexpr float SPIN_DEGREES = 720.f;  // per second, on the way to a waypoint

    // Straight to end.
    void takeoff(engine::Vector3 end);
    // Via the waypoint, spinning, then to end.
    void takeoff(engine::Vector3 waypoint, engine::Vector3 end);

    void update(float dt) override;

    std::optional<engine::Vector3> waypoint;  // none once passed, or for a straight flight
    std::optional<engine::Vector3> end;       // none before takeoff
};
