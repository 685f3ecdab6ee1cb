#pragma once

#include "engine/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

// A developer's fly camera for filming, driven by the keyboard: W/S, D/A, E/Q move, J/L and I/K turn,
// B remembers a pose and Space returns to it. In rail mode (M on, N off) it moves along the axes it
// had when the mode was switched on, so that it keeps a straight track while it turns.
class ZandorCam final : public engine::Component {
public:
    void update(float dt) override;

    float moveSpeed = 100.f;    // units per s
    float rotateSpeed = 100.f;  // degrees per s
    bool schiene = false;
    engine::Vector3 schieneRechts = engine::Vector3::right;
    engine::Vector3 schieneVorne = engine::Vector3::forward;
    engine::Vector3 schieneOben = engine::Vector3::up;
    engine::Vector3 positionBeforeAnim;
    engine::Quaternion rotationBeforeAnim = engine::Quaternion::identity;
};
