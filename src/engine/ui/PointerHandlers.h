#pragma once

#include "engine/math/Vector2.h"

namespace engine {

class GameObject;

// What the event system hands a pointer handler.
struct PointerEventData {
    int pointerId = 0;                   // finger id; -1 the left mouse button
    Vector2 position;                    // the screen point of the press or the release
    GameObject* pointerPress = nullptr;  // the object that took the press
    Vector2 pressPosition;               // where the pointer went down
    Vector2 delta;                       // drags: screen pixels moved since the last event
    float scrollDelta = 0.f;             // wheel: steps, positive away from the user
};

// Taken by a component that wants the press of a pointer. A press goes to the first object, from the
// topmost raycast target up through its parents, with an enabled handler of it or an enabled
// Selectable (which takes presses itself); the handlers on that object get it.
class PointerDownHandler {
public:
    virtual void onPointerDown(const PointerEventData& event) = 0;

protected:
    ~PointerDownHandler() = default;
};

// Taken by a component that wants the release of a pointer whose press its object took. The release
// comes wherever the pointer is then, also when a touch is cancelled.
class PointerUpHandler {
public:
    virtual void onPointerUp(const PointerEventData& event) = 0;

protected:
    ~PointerUpHandler() = default;
};

// Taken by a component that is dragged: the first object, from the topmost raycast target under the
// press up through its parents, with an enabled drag handler is dragged once the pointer moves past
// the event system's threshold. The press then clicks nothing, and its handlers get their release.
class BeginDragHandler {
public:
    virtual void onBeginDrag(const PointerEventData& event) = 0;

protected:
    ~BeginDragHandler() = default;
};

class DragHandler {
public:
    virtual void onDrag(const PointerEventData& event) = 0;

protected:
    ~DragHandler() = default;
};

// At the release of a dragged pointer, or when its touch is cancelled.
class EndDragHandler {
public:
    virtual void onEndDrag(const PointerEventData& event) = 0;

protected:
    ~EndDragHandler() = default;
};

// Taken by a component that scrolls by the mouse wheel: the first object up from the target under the
// mouse with an enabled handler.
class ScrollHandler {
public:
    virtual void onScroll(const PointerEventData& event) = 0;

protected:
    ~ScrollHandler() = default;
};

}  // namespace engine
