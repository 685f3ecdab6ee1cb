/*
 * Each late frame, shows the canvas only while the banner lies beyond the main camera's near
 * plane, then copies the camera's rotation and sets the local scale.
 */
#include "core/ui/WorldBanner.h"

#include <cmath>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"

void WorldBanner::lateUpdate(float) {
    engine::Transform& t = transform();
    const engine::Camera* cam = engine::Camera::main();
    // A banner behind the camera (the map's, seen from the city view below it) is not drawn.
    const bool seen = cam && cam->worldToScreenPoint(t.position()).z > cam->nearClipPlane;
    // Runs ahead of the camera check below, so the canvas is also switched off when there is no
    // main camera.
    if (auto* canvas = gameObject().getComponent<engine::Canvas>(); canvas && canvas->enabled() != seen)
        canvas->setEnabled(seen);
    if (!cam) return;
    const engine::Quaternion facing = cam->transform().rotation();
    if (t.rotation() != facing) t.setRotation(facing);
    const engine::GameObject* parent = gameObject().parent();
    const engine::Vector3 p = parent ? parent->transform().lossyScale() : engine::Vector3::one;
    // Divides the parent's scale out: worldScale 0.01 under a parent scaled 2 gives 0.005. A
    // near-zero axis skips the division.
    const auto local = [this](float s) {
        return std::fabs(s) > 1e-6f ? worldScale / std::fabs(s) : worldScale;
    };
    const engine::Vector3 want{local(p.x), local(p.y), local(p.z)};
    if (t.localScale != want) t.localScale = want;
}
