#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"
#include "engine/math/Vector2.h"
#include "engine/ui/PointerHandlers.h"

namespace engine {

class RectTransform;

// A scrolled view of a content rectangle inside a viewport rectangle (give the viewport a RectMask2D
// so that what is scrolled out is neither drawn nor tapped). The normalised position is 0 at the left
// / bottom of the content and 1 at its right / top. It is read from where the content lies whenever
// the content is larger than the viewport on an axis; setting it moves the content.
//
// A drag moves the content with the pointer on the axes it scrolls; the wheel moves it by
// scrollSensitivity units a step. Past the content's edge, ELASTIC gives way with growing resistance
// and springs back within elasticity seconds, CLAMPED stops at the edge, UNRESTRICTED lets it go. At
// release the content keeps the drag's speed (inertia), slowing to decelerationRate of it per second.
// The content moves on its own only after a drag or a turn of the wheel, until it rests: a position
// that code sets stays as set.
class ScrollRect final : public Component,
                         public BeginDragHandler,
                         public DragHandler,
                         public EndDragHandler,
                         public ScrollHandler {
public:
    enum class MovementType { UNRESTRICTED, ELASTIC, CLAMPED };

    Handle<RectTransform> content;   // a descendant of the viewport
    Handle<RectTransform> viewport;  // this object's RectTransform when unset
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::ELASTIC;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 40.f;
    Event<Vector2> onValueChanged;

    Vector2 normalizedPosition() const;
    // Clamped to 0..1 per axis; raises onValueChanged when the position changes.
    void setNormalizedPosition(Vector2 pos);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, normalizedPosition().y}); }
    void setVerticalNormalizedPosition(float y) { setNormalizedPosition({normalizedPosition().x, y}); }
    // Content units per second the content moves on its own (inertia, springing back).
    Vector2 velocity() const { return speed; }
    void stopMovement() { speed = {}, settling = false; }
    bool isDragging() const { return dragging; }

    void onBeginDrag(const PointerEventData& event) override;
    void onDrag(const PointerEventData& event) override;
    void onEndDrag(const PointerEventData& event) override;
    void onScroll(const PointerEventData& event) override;
    void lateUpdate(float dt) override;
    void onDisable() override;

private:
    struct Bounds {
        Vector2 min, max, viewMin, viewMax;
    };
    RectTransform* view() const;
    // The content's bounds in the viewport's local units; false without content or viewport.
    bool contentBounds(Vector2& min, Vector2& max, Vector2& viewMin, Vector2& viewMax) const;
    // Bounds, a content smaller than the view taken as large as the view around its pivot.
    bool scrollBounds(Bounds& b) const;
    // How far the content must move, after moving by delta, to lie within the view's edges.
    Vector2 calculateOffset(Vector2 delta) const;
    void setContentAnchoredPosition(Vector2 pos);
    // Viewport units per screen pixel.
    float unitsPerPixel() const;
    void notifyIfMoved();

    Vector2 stored;  // axes the content does not overflow keep the value last set
    Vector2 speed;
    bool dragging = false;
    bool scrolling = false;  // moved by the wheel this frame
    bool settling = false;   // after a drag or the wheel, until it rests within its bounds
    Vector2 pointerStart, contentStart, prevPosition;
    Vector2 lastNotified{-1.f, -1.f};
};

}  // namespace engine
