#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine {
class GameObject;
}

// A round marker lying flat on the ground (selection circles, path points, target circles): its
// object keeps facing up whatever its parent's rotation, so a marker made a child of a turned path
// piece still lies on the map.
class GroundDecal final : public engine::Component {
public:
    void lateUpdate(float dt) override;

    // A sprite of the given size and tint on root, laid flat.
    static void build(engine::GameObject& root, const std::string& sprite, engine::Vector2 size,
                      engine::Color color);

private:
    void layFlat();
};
