#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// A walker on a loop of points: it walks forward while turning towards the next point, and every
// 10 to 15 s of walking stands still for 2 to 8 s; its animator's "isWalking" follows.
class PathFollower final : public engine::Component {
public:
    void start() override;
    void update(float dt) override;

    std::vector<engine::GameObject*> pathPoints;  // set when the scene is built
    float speed = 1.27f;                          // units per s
    float rotateSpeed = 1.5f;
    float reachThreshold = 0.7f;  // units
    int32_t currentIndex = 0;
    float standStillCooldown = 0.f;  // s of walking until the next stop
    float standStillTimeLeft = 0.f;  // s

private:
    void setWalking(bool walking);
};
