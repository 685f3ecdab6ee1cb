#pragma once

#include <map>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/math/Vector2.h"

namespace engine {

class Canvas;
class GameObject;
class Graphic;
class Selectable;

// Routes pointers to the UI. What lies under a screen point is the set of raycast targets (enabled
// graphics with raycastTarget on active objects, not under a canvas group that stops raycasts) whose
// rectangle holds the point; the topmost is on the canvas sorted highest (overlay canvases above the
// others, then sorting order, then the canvas enabled later), and within a canvas the later in
// hierarchy order (children above their parent, later siblings above earlier ones).
//
// A press selects the first Selectable found from the topmost target up through its parents; a
// release over the same Selectable clicks it when it is interactable. Components that take presses
// and releases themselves (PointerDownHandler, PointerUpHandler) get them as those interfaces say:
// the press on the first object up from the target with such a handler or a Selectable, the release
// (and a cancelled touch's end) on the object that took the press. A pointer that moves dragThreshold
// pixels from its press drags the first object up from the target with a drag handler; the wheel
// scrolls the first one with a scroll handler under the mouse. Targets outside a RectMask2D above
// them are not hit. Each frame it reads the touches, the left mouse button, the mouse's moves and
// the wheel of Input.
class EventSystem final : public Component {
public:
    struct RaycastResult {
        GameObject* gameObject = nullptr;
        Graphic* graphic = nullptr;
        Canvas* canvas = nullptr;  // the root canvas
    };

    // The first enabled event system on an active object; nullptr when there is none.
    static EventSystem* current();

    // Everything under the point, topmost first.
    std::vector<RaycastResult> raycastAll(Vector2 screen) const;
    // The topmost target under the point, or nullptr.
    GameObject* raycast(Vector2 screen) const;
    bool isPointerOverUI(Vector2 screen) const;

    // A press and a release at the point; whether a click reached an interactable Selectable.
    bool click(Vector2 screen);
    // A pointer going down and up, as the frame's input does it (pointerId: finger id, -1 mouse).
    void pointerDown(int pointerId, Vector2 screen);
    bool pointerUp(int pointerId, Vector2 screen);
    // A pointer that is down moving to the point: drags.
    void pointerMove(int pointerId, Vector2 screen);
    // The wheel turned by steps with the mouse at the point; whether a scroll handler took it.
    bool scroll(Vector2 screen, float steps);

    float dragThreshold = 10.f;  // screen pixels

    GameObject* currentSelected() const { return selected.get(); }
    // Deselects the old object's Selectables and selects the new one's.
    void setSelectedGameObject(GameObject* obj);

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

private:
    Selectable* handlerAt(Vector2 screen) const;
    // The object that takes a press at the point: the first from the topmost target up with an
    // enabled pointer-down handler or Selectable.
    GameObject* pressTargetAt(Vector2 screen) const;
    // Hands the release to the handlers of the object that took that pointer's press.
    void release(int pointerId, Vector2 screen);
    // Ends the pointer's drag, if it drags.
    void endDrag(int pointerId, Vector2 screen);

    struct Drag {
        Handle<GameObject> target;  // the object with drag handlers, when there is one
        Vector2 pressPosition, lastPosition;
        bool dragging = false;
    };

    Handle<GameObject> selected;
    std::map<int, Handle<Selectable>> pressed;       // by pointer id
    std::map<int, Handle<GameObject>> pressTargets;  // by pointer id: the object that took the press
    std::map<int, Drag> drags;                        // by pointer id, while it is down
    Vector2 lastMouse;
};

}  // namespace engine
