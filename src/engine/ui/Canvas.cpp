/*
 * Keeps the list of enabled canvases, which onEnable and onDisable maintain in order of enabling,
 * and answers questions about nesting and the camera used for events.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
std::vector<Canvas*>& registry() {
    static std::vector<Canvas*> list;
    return list;
}
}  // namespace

// Returns the live list, so enabling or disabling a canvas while iterating over it invalidates the
// iteration.
const std::vector<Canvas*>& Canvas::enabledCanvases() {
    return registry();
}

void Canvas::onEnable() {
    registry().push_back(this);
}

void Canvas::onDisable() {
    std::erase(registry(), this);
}

bool Canvas::isRootCanvas() const {
    const GameObject* p = gameObject().parent();
    return !p || !p->getComponentInParent<Canvas>();
}

Canvas* Canvas::rootCanvas() {
    Canvas* top = this;
    // Walks to the top without stopping, so the outermost canvas wins.
    for (GameObject* p = gameObject().parent(); p; p = p->parent())
        if (auto* c = p->getComponent<Canvas>()) top = c;
    return top;
}

Camera* Canvas::eventCamera() const {
    switch (renderMode) {
        case RenderMode::SCREEN_SPACE_OVERLAY:
            return nullptr;
        case RenderMode::SCREEN_SPACE_CAMERA:
            return worldCamera.get();
        case RenderMode::WORLD_SPACE:
            // Only world space falls back to the main camera.
            return worldCamera ? worldCamera.get() : Camera::main();
    }
    return nullptr;
}

RectTransform* Canvas::rectTransform() const {
    return gameObject().getComponent<RectTransform>();
}

}  // namespace engine
