#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"
#include "engine/math/Vector2.h"

namespace engine {

class RectTransform;

// A scrolled view of a content rectangle inside a viewport rectangle. The normalised position is 0
// at the left / bottom of the content and 1 at its right / top. It is read from where the content
// lies whenever the content is larger than the viewport on an axis; setting it moves the content.
// Dragging and inertia are not modelled.
class ScrollRect final : public Component {
public:
    Handle<RectTransform> content;   // a descendant of the viewport
    Handle<RectTransform> viewport;  // this object's RectTransform when unset
    Event<Vector2> onValueChanged;

    Vector2 normalizedPosition() const;
    // Clamped to 0..1 per axis; raises onValueChanged when the position changes.
    void setNormalizedPosition(Vector2 pos);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, normalizedPosition().y}); }
    void setVerticalNormalizedPosition(float y) { setNormalizedPosition({normalizedPosition().x, y}); }

private:
    RectTransform* view() const;
    // The content's bounds in the viewport's local units; false without content or viewport.
    bool contentBounds(Vector2& min, Vector2& max, Vector2& viewMin, Vector2& viewMax) const;

    Vector2 stored;  // axes the content does not overflow keep the value last set
};

}  // namespace engine
