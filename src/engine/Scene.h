#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/RenderSettings.h"

namespace engine {

class GameObject;

// The root objects of one loaded scene. The engine keeps two: the active scene and the scene of
// objects that survive loads.
struct Scene {
    std::string name;
    std::vector<std::unique_ptr<GameObject>> roots;
    RenderSettings renderSettings;

    std::vector<GameObject*> rootObjects() const;
    GameObject* findRoot(const std::string& rootName) const;
};

}  // namespace engine
