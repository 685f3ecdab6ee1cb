#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/physics/Layers.h"
#include "engine/physics/Ray.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

// Ray casts against the colliders taking part now (enabled, on active objects) whose object's layer
// is in the mask.
class Physics {
public:
    static constexpr float INFINITE_DISTANCE = std::numeric_limits<float>::infinity();
    // Every layer but "Ignore Raycast".
    static constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~Layers::bit(Layers::IGNORE_RAYCAST);

    // The nearest hit; among equally near ones the collider enabled first.
    static std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = INFINITE_DISTANCE,
                                             uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    // Every hit, nearest first (ties in the order the colliders were enabled).
    static std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = INFINITE_DISTANCE,
                                              uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
};

}  // namespace engine
