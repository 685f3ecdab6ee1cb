#include "core/ui/WorldBanner.h"

#include <cmath>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

void WorldBanner::lateUpdate(float) {
    engine::Transform& t = transform();
    if (const engine::Camera* cam = engine::Camera::main()) {
        const engine::Quaternion facing = cam->transform().rotation();
        if (t.rotation() != facing) t.setRotation(facing);
    }
    const engine::GameObject* parent = gameObject().parent();
    const engine::Vector3 p = parent ? parent->transform().lossyScale() : engine::Vector3::one;
    const auto local = [this](float s) { return std::fabs(s) > 1e-6f ? worldScale / std::fabs(s) : worldScale; };
    const engine::Vector3 want{local(p.x), local(p.y), local(p.z)};
    if (t.localScale != want) t.localScale = want;
}
