#include "map/views/GroundDecal.h"

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/math/Quaternion.h"

namespace {
// A sprite lies in its object's x-y plane; turned by 90 degrees about x, that plane is the ground.
const engine::Quaternion FLAT = engine::Quaternion::euler({90.f, 0.f, 0.f});
}  // namespace

void GroundDecal::layFlat() {
    engine::Transform& t = transform();
    if (t.rotation() != FLAT) t.setRotation(FLAT);
}

void GroundDecal::lateUpdate(float) {
    layFlat();
}

void GroundDecal::build(engine::GameObject& root, const std::string& sprite, engine::Vector2 size,
                        engine::Color color) {
    auto* s = root.addComponent<engine::SpriteRenderer>();
    s->sprite = sprite;
    s->size = size;
    s->color = color;
    root.addComponent<GroundDecal>()->layFlat();
}
