#pragma once

#include "engine/Component.h"
#include "engine/math/Quaternion.h"

// Turns its object at a steady speed about its own axes. Synced objects take their angle from the
// time since the scene loaded, so all of them stand in step whenever they appear.
class RotatingObject final : public engine::Component {
public:
    void awake() override;
    void onEnable() override;
    void update(float dt) override;

    bool syncedRotation = false;
    engine::Quaternion baseRotation = engine::Quaternion::identity;  // world rotation when it woke
    float speedX = 0.f;                                              // degrees per s
    float speedY = 150.f;                                            // degrees per s
    float speedZ = 0.f;                                              // degrees per s

private:
    void applySynced();
};
