/*
 * Lists or looks up a scene's root objects, passing over destroyed ones still held in the list;
 * ownership stays with the scene.
 */
#include "engine/Scene.h"

#include "engine/GameObject.h"

namespace engine {

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    for (auto& r : roots)
        if (!r->isDestroyed()) out.push_back(r.get());
    return out;
}

GameObject* Scene::findRoot(const std::string& rootName) const {
    for (auto& r : roots)
        if (!r->isDestroyed() && r->name() == rootName) return r.get();
    return nullptr;
}

}  // namespace engine
