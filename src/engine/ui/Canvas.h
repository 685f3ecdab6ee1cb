#pragma once

#include <vector>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {

class RectTransform;

// The root of a UI tree: how it is placed (over the screen, on a camera's view, or in the world) and
// where it sorts among other canvases. Its object carries a RectTransform; so does every UI object
// below it.
class Canvas final : public Component {
public:
    enum class RenderMode { SCREEN_SPACE_OVERLAY, SCREEN_SPACE_CAMERA, WORLD_SPACE };

    RenderMode renderMode = RenderMode::SCREEN_SPACE_OVERLAY;
    // Higher sorts on top. Overlay canvases lie above all others.
    int sortingOrder = 0;
    // Screen-camera: the camera whose view it fills (none: placed like an overlay). World space: the
    // camera pointer events come through (none: Camera::main()).
    Handle<Camera> worldCamera;
    float planeDistance = 100.f;  // screen-camera: distance of the canvas plane from the camera
    float scaleFactor = 1.f;      // screen canvases: pixels per canvas unit

    // No canvas above it.
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The camera a screen point is seen through: nullptr for screen canvases placed like an overlay.
    Camera* eventCamera() const;
    RectTransform* rectTransform() const;

    // Enabled canvases on active objects, in the order they were enabled.
    static const std::vector<Canvas*>& enabledCanvases();

    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
