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
// release over the same Selectable clicks it when it is interactable. Each frame it reads the touches
// and the left mouse button of Input.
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

    GameObject* currentSelected() const { return selected.get(); }
    // Deselects the old object's Selectables and selects the new one's.
    void setSelectedGameObject(GameObject* obj);

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

private:
    Selectable* handlerAt(Vector2 screen) const;

    Handle<GameObject> selected;
    std::map<int, Handle<Selectable>> pressed;  // by pointer id
};

}  // namespace engine
