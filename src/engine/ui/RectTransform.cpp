/*
 * Computes UI rectangles on demand by recursing through the parent rectangles up to the top of the
 * tree, whose size comes from the screen or from its own sizeDelta. Points travel up with
 * toTopSpace, one layoutPosition, rotation and scale per level, and the top's Frame then maps them
 * to screen pixels or into the world. Hit tests take the opposite way: the pointer becomes a ray
 * in the top's space and is carried down to the rectangle's plane. Nothing is cached, so each read
 * costs a walk up the tree.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

// The top of a UI tree is either a root screen canvas, whose units map to screen pixels, or an
// object placed in the world by its own Transform.
struct RectTransform::Frame {
    bool screen = false;
    Vector2 screenSize;
    float scale = 1.f;         // pixels per unit (screen)
    Camera* camera = nullptr;  // screen-camera plane, or the event camera of a world tree
    float planeDistance = 100.f;
};

namespace {

Vector2 mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}

bool invertible(Vector3 s) {
    // Guards divide: a scale near zero on one axis flattens the object and has no inverse.
    return std::fabs(s.x) > 1e-12f && std::fabs(s.y) > 1e-12f && std::fabs(s.z) > 1e-12f;
}

Vector3 divide(Vector3 v, Vector3 s) {
    return {v.x / s.x, v.y / s.y, v.z / s.z};
}

}  // namespace

RectTransform* RectTransform::parentRect() const {
    for (GameObject* p = gameObject().parent(); p; p = p->parent())
        if (auto* r = p->getComponent<RectTransform>()) return r;
    return nullptr;
}

Canvas* RectTransform::canvas() const {
    return gameObject().getComponentInParent<Canvas>();
}

bool RectTransform::isTop() const {
    // A root canvas ends the tree even when objects above it have a RectTransform.
    if (const Canvas* c = gameObject().getComponent<Canvas>(); c && c->isRootCanvas()) return true;
    return parentRect() == nullptr;
}

RectTransform::Frame RectTransform::topFrame() const {
    Frame f;
    const Canvas* c = gameObject().getComponent<Canvas>();
    if (c && c->isRootCanvas() && c->renderMode != Canvas::RenderMode::WORLD_SPACE) {
        const AppInfo& app = engine().app();
        f.screen = true;
        f.screenSize = {static_cast<float>(std::max(1, app.screenWidth)),
                        static_cast<float>(std::max(1, app.screenHeight))};
        // A scale of 0 or less is read as 1, because rect and containsScreenPoint divide by it.
        f.scale = c->scaleFactor > 0.f ? c->scaleFactor : 1.f;
        f.camera = c->eventCamera();
        f.planeDistance = c->planeDistance;
    } else {
        f.camera = c ? c->eventCamera() : Camera::main();
    }
    return f;
}

Rect RectTransform::rect() const {
    Vector2 size = sizeDelta;
    if (isTop()) {
        const Frame f = topFrame();
        // Pixels to units: a 1920 pixel wide screen at scale 2 is 960 units wide, and sizeDelta is
        // ignored.
        if (f.screen) size = f.screenSize / f.scale;
    } else {
        const Rect pr = parentRect()->rect();
        // Anchors 0.25 to 0.75 in a parent 400 wide span 200; a sizeDelta of 20 makes the width
        // 220.
        size = mul(pr.size(), anchorMax - anchorMin) + sizeDelta;
    }
    // The local origin is the pivot: width 100 with pivot 0.5 runs from -50 to 50.
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::setSizeWithCurrentAnchors(Axis axis, float size) {
    // Solves rect() for sizeDelta: width 300 in a parent 400 wide with anchors 0 and 1 needs -100.
    // At the top the parent size stays zero, so sizeDelta becomes the size itself.
    const RectTransform* p = isTop() ? nullptr : parentRect();
    const Vector2 parentSize = p ? p->rect().size() : Vector2{};
    if (axis == Axis::HORIZONTAL)
        sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
    else
        sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
}

Vector3 RectTransform::layoutPosition() const {
    if (isTop()) return transform().localPosition;
    const RectTransform* pr = parentRect();
    const Rect r = pr->rect();
    // The reference point lies between the anchors at the pivot's fraction. In a parent running
    // from -200 to 200, anchors 0.25 and 0.75 with pivot 0.5 give -200 + 400 * 0.5 = 0.
    const Vector2 anchorRef = r.min() + mul(r.size(), anchorMin + mul(anchorMax - anchorMin, pivot));
    const Vector2 at = anchorRef + anchoredPosition;
    Transform& t = transform();
    // Written back, though the method is const, just when the parent rect is the direct parent;
    // with plain objects between them, the position is not in the Transform's own parent space.
    if (gameObject().parent() == &pr->gameObject()) {
        t.localPosition.x = at.x;
        t.localPosition.y = at.y;
    }
    return {at.x, at.y, t.localPosition.z};
}

Vector3 RectTransform::toTopSpace(Vector3 local) const {
    const RectTransform* rt = this;
    // Stops below the top, whose own position, rotation and scale are not applied here; the
    // callers map the top's space onward.
    while (!rt->isTop()) {
        const Transform& t = rt->transform();
        local = rt->layoutPosition() + t.localRotation * Vector3::scale(t.localScale, local);
        rt = rt->parentRect();
    }
    return local;
}

std::array<Vector3, 4> RectTransform::getWorldCorners() const {
    const Rect r = rect();
    const Vector3 local[4] = {
        {r.xMin(), r.yMin(), 0}, {r.xMin(), r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.yMin(), 0}};
    const RectTransform* top = this;
    while (!top->isTop()) top = top->parentRect();
    const Frame f = top->topFrame();
    std::array<Vector3, 4> out;
    for (int i = 0; i < 4; ++i) {
        const Vector3 p = toTopSpace(local[i]);
        if (f.screen) {
            // The top's origin is its pivot point on the screen: pivot 0.5 of 1920 pixels is 960,
            // and a point at 100 units with scale 2 lands on 1160.
            const Vector3 px{top->pivot.x * f.screenSize.x + p.x * f.scale,
                             top->pivot.y * f.screenSize.y + p.y * f.scale, p.z * f.scale};
            // With a camera, the pixel is pushed out to the canvas plane; without one, pixels
            // serve as world units.
            out[static_cast<size_t>(i)] =
                f.camera ? f.camera->screenToWorldPoint({px.x, px.y, f.planeDistance}) : px;
        } else {
            out[static_cast<size_t>(i)] = top->transform().transformPoint(p);
        }
    }
    return out;
}

Rect RectTransform::screenRect() const {
    const RectTransform* top = this;
    while (!top->isTop()) top = top->parentRect();
    const Frame f = top->topFrame();
    const Rect r = rect();
    const Vector3 local[4] = {
        {r.xMin(), r.yMin(), 0}, {r.xMin(), r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.yMin(), 0}};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // All four corners are mapped since rotation or perspective can make any of them the
    // outermost.
    for (const Vector3& l : local) {
        const Vector3 p = toTopSpace(l);
        Vector2 px;
        if (f.screen) {
            px = {top->pivot.x * f.screenSize.x + p.x * f.scale,
                  top->pivot.y * f.screenSize.y + p.y * f.scale};
        } else {
            if (!f.camera) return {};
            const Vector3 s = f.camera->worldToScreenPoint(top->transform().transformPoint(p));
            px = {s.x, s.y};
        }
        x0 = std::min(x0, px.x);
        y0 = std::min(y0, px.y);
        x1 = std::max(x1, px.x);
        y1 = std::max(y1, px.y);
    }
    return Rect::minMax(x0, y0, x1, y1);
}

bool RectTransform::containsScreenPoint(Vector2 screen) const {
    // Runs from this object to the top; the loop below starts under the last entry because the ray
    // is already in the top's space.
    std::vector<const RectTransform*> chain{this};
    while (!chain.back()->isTop()) chain.push_back(chain.back()->parentRect());
    const RectTransform* top = chain.back();
    const Frame f = top->topFrame();

    // The pointer as a ray in the top's local space.
    Vector3 o, d;
    if (f.screen) {
        // A screen-camera canvas fills its camera's view, so its pixels are read like an overlay's.
        o = {(screen.x - top->pivot.x * f.screenSize.x) / f.scale,
             (screen.y - top->pivot.y * f.screenSize.y) / f.scale, 0};
        d = {0, 0, 1};
    } else {
        if (!f.camera) return false;
        const Ray ray = f.camera->screenPointToRay(screen);
        if (!invertible(top->transform().lossyScale())) return false;
        o = top->transform().inverseTransformPoint(ray.origin);
        // The difference of two transformed points drops the translation, which a direction must
        // not get.
        d = top->transform().inverseTransformPoint(ray.origin + ray.direction) - o;
    }
    // Down to this object's local space.
    for (size_t i = chain.size() - 1; i-- > 0;) {
        const RectTransform* rt = chain[i];
        const Transform& t = rt->transform();
        if (!invertible(t.localScale)) return false;
        const Quaternion inv = t.localRotation.inverse();
        // Undoes one step of toTopSpace in reverse order: offset, rotation, scale. The direction
        // skips the offset.
        o = divide(inv * (o - rt->layoutPosition()), t.localScale);
        d = divide(inv * d, t.localScale);
    }
    if (std::fabs(d.z) < 1e-9f) return false;  // seen edge on
    // Solves o.z + along * d.z = 0 for the rectangle's plane: o.z 5 and d.z -1 give 5.
    const float along = -o.z / d.z;
    // On a screen tree the ray starts in the canvas plane itself, so a rotated rectangle may be
    // met on either side.
    if (!f.screen && along < 0.f) return false;  // behind the camera
    const Vector3 hit = o + d * along;
    return rect().contains({hit.x, hit.y});
}

}  // namespace engine
