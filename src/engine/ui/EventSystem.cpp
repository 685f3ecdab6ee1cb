/*
 * Turns touches, mouse and wheel into calls on UI components. Each query starts with a raycast
 * that lists the hit graphics topmost first, then climbs from the first hit through its parents to
 * an object that can take the event. A press records three things under its pointer id: the
 * Selectable to click, the object owed a release and the drag target. Later moves and the release
 * work from those records, held as handles because objects may be destroyed in between. On the way
 * up the order is last move, end of drag, release, then click.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <climits>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

namespace {

// An id of its own keeps click() from overwriting the records of the mouse (-1) or of a finger
// that is down.
constexpr int SYNTHETIC_POINTER = INT_MIN;  // click() presses with its own pointer

std::vector<EventSystem*>& registry() {
    static std::vector<EventSystem*> list;
    return list;
}

// Targets under the point in hierarchy order (later ones drawn above earlier ones).
void collect(const GameObject& obj, Canvas* root, Vector2 screen,
             std::vector<EventSystem::RaycastResult>& out) {
    // An inactive object cuts off its whole subtree.
    if (!obj.activeInHierarchy()) return;
    bool blocksChecked = false, blocks = true;
    for (Graphic* g : obj.getComponents<Graphic>()) {
        if (!g->enabled() || !g->raycastTarget) continue;
        // The group check climbs all the parents, so it is made once per object, and only when
        // there is an enabled raycast target to check for.
        if (!blocksChecked) {
            blocks = CanvasGroup::allowsRaycasts(obj);
            blocksChecked = true;
        }
        if (!blocks) break;
        const RectTransform* rt = g->rectTransform();
        if (!rt || !rt->containsScreenPoint(screen)) continue;
        if (const auto clip = RectMask2D::clipOf(obj); clip && !clip->contains(screen)) continue;
        // An object with several graphics under the point is listed once for each.
        out.push_back({const_cast<GameObject*>(&obj), g, root});
    }
    for (int i = 0; i < obj.childCount(); ++i) collect(*obj.child(i), root, screen, out);
}

// The enabled components of the object that are handlers of kind H.
template <class H>
std::vector<H*> enabledHandlers(const GameObject& obj) {
    // Handlers are gathered before the caller runs any of them, so a handler that adds a component
    // to the object does not disturb the caller's loop.
    std::vector<H*> out;
    for (const auto& c : obj.components())
        if (auto* h = dynamic_cast<H*>(c.get()); h && !c->isDestroyed() && c->isActiveAndEnabled())
            out.push_back(h);
    return out;
}

}  // namespace

EventSystem* EventSystem::current() {
    // The system enabled earliest is current; when it is disabled the next in the list takes over.
    return registry().empty() ? nullptr : registry().front();
}

void EventSystem::onEnable() {
    registry().push_back(this);
}

void EventSystem::onDisable() {
    std::erase(registry(), this);
    // Pointers still down are forgotten without release or end-of-drag calls. The selection is
    // kept.
    pressed.clear();
    pressTargets.clear();
    drags.clear();
}

std::vector<EventSystem::RaycastResult> EventSystem::raycastAll(Vector2 screen) const {
    const auto& enabled = Canvas::enabledCanvases();
    std::vector<std::pair<size_t, Canvas*>> roots;
    for (size_t i = 0; i < enabled.size(); ++i)
        if (enabled[i]->isRootCanvas()) roots.emplace_back(i, enabled[i]);
    // Topmost canvas first.
    std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        const bool aOver = a.second->renderMode == Canvas::RenderMode::SCREEN_SPACE_OVERLAY;
        const bool bOver = b.second->renderMode == Canvas::RenderMode::SCREEN_SPACE_OVERLAY;
        if (aOver != bOver) return aOver;
        if (a.second->sortingOrder != b.second->sortingOrder)
            return a.second->sortingOrder > b.second->sortingOrder;
        // The index differs for every canvas, so no two compare equal and the unstable std::sort
        // still gives a fixed order.
        return a.first > b.first;
    });
    std::vector<RaycastResult> out, one;
    for (const auto& [index, canvas] : roots) {
        one.clear();
        collect(canvas->gameObject(), canvas, screen, one);
        // collect() lists in drawing order, so each canvas's hits are appended in reverse to put
        // the topmost first.
        out.insert(out.end(), one.rbegin(), one.rend());
    }
    return out;
}

GameObject* EventSystem::raycast(Vector2 screen) const {
    const auto all = raycastAll(screen);
    return all.empty() ? nullptr : all.front().gameObject;
}

bool EventSystem::isPointerOverUI(Vector2 screen) const {
    return raycast(screen) != nullptr;
}

Selectable* EventSystem::handlerAt(Vector2 screen) const {
    for (GameObject* o = raycast(screen); o; o = o->parent())
        for (Selectable* s : o->getComponents<Selectable>())
            if (s->isActiveAndEnabled()) return s;
    return nullptr;
}

GameObject* EventSystem::pressTargetAt(Vector2 screen) const {
    for (GameObject* o = raycast(screen); o; o = o->parent())
        if (!enabledHandlers<PointerDownHandler>(*o).empty() || !enabledHandlers<Selectable>(*o).empty())
            return o;
    return nullptr;
}

// All records are written before the first onPointerDown, so a handler that calls back into this
// class finds them complete. A press on empty space also makes records, with null handles, and
// clears the selection.
void EventSystem::pointerDown(int pointerId, Vector2 screen) {
    GameObject* dragTarget = nullptr;
    for (GameObject* o = raycast(screen); o && !dragTarget; o = o->parent())
        if (!enabledHandlers<BeginDragHandler>(*o).empty() || !enabledHandlers<DragHandler>(*o).empty()) dragTarget = o;
    drags[pointerId] = Drag{Handle<GameObject>(dragTarget), screen, screen, false};
    GameObject* target = pressTargetAt(screen);
    pressTargets[pointerId] = Handle<GameObject>(target);
    Selectable* h = handlerAt(screen);
    pressed[pointerId] = Handle<Selectable>(h);
    setSelectedGameObject(h && h->isInteractable() ? &h->gameObject() : nullptr);
    if (!target) return;
    const PointerEventData event{pointerId, screen, target, screen, {}, 0.f};
    for (PointerDownHandler* d : enabledHandlers<PointerDownHandler>(*target)) d->onPointerDown(event);
}

void EventSystem::release(int pointerId, Vector2 screen) {
    auto it = pressTargets.find(pointerId);
    if (it == pressTargets.end()) return;
    GameObject* target = it->second.get();
    // Erased before the handlers run, so each press gets at most one release. pointerUp() relies
    // on this when the start of a drag has already released the press.
    pressTargets.erase(it);
    if (!target) return;
    const PointerEventData event{pointerId, screen, target, screen, {}, 0.f};
    for (PointerUpHandler* u : enabledHandlers<PointerUpHandler>(*target)) u->onPointerUp(event);
}

void EventSystem::pointerMove(int pointerId, Vector2 screen) {
    auto it = drags.find(pointerId);
    if (it == drags.end()) return;
    Drag& d = it->second;
    GameObject* target = d.target.get();
    if (!target || screen == d.lastPosition) return;
    PointerEventData event{pointerId, screen, target, d.pressPosition, screen - d.lastPosition, 0.f};
    // Updated below the threshold too, so later deltas cover one step each. With a threshold of
    // 10, moves from 0 to 6 and then to 12 pixels start the drag on the second, and its delta is
    // set below to the full 12 instead of 6.
    d.lastPosition = screen;
    if (!d.dragging) {
        if ((screen - d.pressPosition).magnitude() < dragThreshold) return;
        d.dragging = true;
        // The press becomes a drag: it clicks nothing, and what took it gets its release now.
        pressed.erase(pointerId);
        // An object that is both press target and drag target keeps its press until the pointer
        // goes up.
        if (auto p = pressTargets.find(pointerId); p != pressTargets.end() && p->second.get() != target)
            release(pointerId, screen);
        event.delta = screen - d.pressPosition;
        for (BeginDragHandler* h : enabledHandlers<BeginDragHandler>(*target)) h->onBeginDrag(event);
    }
    // Looked up again because the onBeginDrag handlers may have destroyed the object. The move
    // that starts a drag also delivers its first onDrag.
    if ((target = d.target.get()))
        for (DragHandler* h : enabledHandlers<DragHandler>(*target)) h->onDrag(event);
}

void EventSystem::endDrag(int pointerId, Vector2 screen) {
    auto it = drags.find(pointerId);
    if (it == drags.end()) return;
    // A copy, since erasing the entry would leave a reference dangling. A drag that never passed
    // the threshold ends without a call.
    const Drag d = it->second;
    drags.erase(it);
    GameObject* target = d.target.get();
    if (!d.dragging || !target) return;
    const PointerEventData event{pointerId, screen, target, d.pressPosition, {}, 0.f};
    for (EndDragHandler* h : enabledHandlers<EndDragHandler>(*target)) h->onEndDrag(event);
}

bool EventSystem::scroll(Vector2 screen, float steps) {
    for (GameObject* o = raycast(screen); o; o = o->parent()) {
        const auto handlers = enabledHandlers<ScrollHandler>(*o);
        // Objects without a scroll handler let the wheel through to their parents.
        if (handlers.empty()) continue;
        const PointerEventData event{-1, screen, nullptr, screen, {}, steps};
        for (ScrollHandler* h : handlers) h->onScroll(event);
        return true;
    }
    return false;
}

bool EventSystem::pointerUp(int pointerId, Vector2 screen) {
    // The release point counts as a last move: if it passes the threshold, a drag starts here and
    // removes the pending click.
    pointerMove(pointerId, screen);
    endDrag(pointerId, screen);
    release(pointerId, screen);
    auto it = pressed.find(pointerId);
    if (it == pressed.end()) return false;
    Selectable* down = it->second.get();
    pressed.erase(it);
    // The hit is tested again at the release point, so a press that slid onto another Selectable
    // clicks neither of them.
    if (!down || handlerAt(screen) != down || !down->isInteractable()) return false;
    down->onPointerClick();
    return true;
}

bool EventSystem::click(Vector2 screen) {
    // Both halves use the same point, so no drag can start between them.
    pointerDown(SYNTHETIC_POINTER, screen);
    return pointerUp(SYNTHETIC_POINTER, screen);
}

void EventSystem::setSelectedGameObject(GameObject* obj) {
    GameObject* old = selected.get();
    if (old == obj) return;
    // Stored before the callbacks, so currentSelected() already gives the new object inside
    // onDeselect and onSelect.
    selected = Handle<GameObject>(obj);
    if (old)
        for (Selectable* s : old->getComponents<Selectable>()) s->onDeselect();
    if (obj)
        for (Selectable* s : obj->getComponents<Selectable>()) s->onSelect();
}

void EventSystem::update(float) {
    const Input& in = engine().input();
    for (const Touch& t : in.allTouches()) {
        switch (t.phase) {
            case TouchPhase::BEGAN:
                pointerDown(t.fingerId, t.position);
                break;
            case TouchPhase::MOVED:
                pointerMove(t.fingerId, t.position);
                break;
            case TouchPhase::ENDED:
                pointerUp(t.fingerId, t.position);
                break;
            case TouchPhase::CANCELED:
                // A cancelled touch ends its drag and releases its press, but its pending click is
                // dropped.
                endDrag(t.fingerId, t.position);
                release(t.fingerId, t.position);
                pressed.erase(t.fingerId);
                break;
            default:
                break;
        }
    }
    const Vector2 mouse = in.mousePosition();
    // Down, move, up in this order lets a press and release within one frame still click.
    if (in.getMouseButtonDown(0)) pointerDown(-1, mouse);
    if (in.getMouseButton(0) && mouse != lastMouse) pointerMove(-1, mouse);
    if (in.getMouseButtonUp(0)) pointerUp(-1, mouse);
    lastMouse = mouse;
    if (in.mouseScrollDelta() != 0.f) scroll(mouse, in.mouseScrollDelta());
}

}  // namespace engine
