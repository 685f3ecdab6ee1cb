#pragma once

#include "engine/math/Vector2.h"

namespace engine {

class GameObject;

// What the event system hands a pointer handler.
struct PointerEventData {
    int pointerId = 0;                   // finger id; -1 the left mouse button
    Vector2 position;                    // the screen point of the press or the release
    GameObject* pointerPress = nullptr;  // the object that took the press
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

}  // namespace engine
