#pragma once

#include "engine/Component.h"

namespace engine {

class Material;

// Draws its object's mesh with a material that it shares with every renderer naming the same one.
class MeshRenderer final : public Component {
public:
    Material* sharedMaterial = nullptr;

    // In the engine's list of drawn components while enabled on an active object.
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
