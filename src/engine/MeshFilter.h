#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Mesh.h"

namespace engine {

// Holds the mesh that the renderer on the same object draws; none until one is set.
class MeshFilter final : public Component {
public:
    std::shared_ptr<Mesh> mesh;
};

}  // namespace engine
