#pragma once

#include <array>
#include <optional>

#include "engine/Component.h"
#include "engine/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Camera;
class Canvas;

// The rectangle of a UI object, laid out in its parent's rectangle: anchors (fractions of the
// parent's rectangle), a pivot (fraction of its own), a size beyond the anchors' span, and the
// pivot's offset from the anchors. Layout is computed on every read, so a parent's resize moves its
// children; layout components (LayoutRebuilder) write anchors, sizes and positions before a frame
// reads them, never on a read. The object's Transform gives rotation, scale and depth (local z); its
// local x and y are written from the layout whenever the layout is read, so move UI objects through
// anchoredPosition.
//
// Spaces: under a screen canvas "world" means screen pixels (origin bottom left); under a
// screen-camera canvas with a camera, world corners lie on the canvas plane in front of it; under a
// world-space canvas (or with no canvas) they are world positions. The object of a root screen
// canvas fills the screen.
class RectTransform final : public Component {
public:
    enum class Axis { HORIZONTAL, VERTICAL };

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100.f, 100.f};
    Vector2 anchoredPosition{0.f, 0.f};

    // The nearest RectTransform among the parents (objects without one are skipped and do not move
    // their children); nullptr at the top of a UI tree.
    RectTransform* parentRect() const;
    Canvas* canvas() const;  // the nearest canvas on this object or above it

    // Its own rectangle around the pivot, in its local units.
    Rect rect() const;
    // Makes its size on the axis this many local units, whatever its anchors span.
    void setSizeWithCurrentAnchors(Axis axis, float size);
    // Bottom left, top left, top right, bottom right.
    std::array<Vector3, 4> getWorldCorners() const;
    // Bounds of its corners on the screen, in pixels; world-space canvases go through their event
    // camera (empty when there is none).
    Rect screenRect() const;
    // Whether the screen point falls on the rectangle, seen through the canvas's event camera.
    bool containsScreenPoint(Vector2 screen) const;
    // Where the pivot lies in the parent rect's local units (z: the Transform's local z); the
    // Transform's local position at the top of a tree.
    Vector3 layoutPosition() const;

private:
    struct Frame;  // how the top of this UI tree maps into its space
    bool isTop() const;
    Frame topFrame() const;
    Vector3 toTopSpace(Vector3 local) const;
};

}  // namespace engine
