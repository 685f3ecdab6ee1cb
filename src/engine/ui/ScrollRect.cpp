/*
 * Scrolls a content rectangle inside a view by changing the content's anchoredPosition. Drag and
 * wheel events move it at once and mark it as settling; lateUpdate then springs it back, lets it
 * glide or holds it at the edge until it rests. Both paths rely on contentBounds, which brings the
 * content into the view's units, and on calculateOffset, which tells how far a move would leave an
 * edge uncovered. While dragging, lateUpdate also tracks the speed that the glide starts from.
 * Listeners hear of a move through the normalized position, compared with the last one reported.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

constexpr float OVERFLOW_EPS = 1e-4f;
constexpr float STOP_SPEED = 1.f;  // units per second below which movement stops

float& axisOf(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float axisOf(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// A critically damped spring towards target over about smoothTime seconds; speed carries over.
float smoothDamp(float current, float target, float& speed, float smoothTime, float dt) {
    // The floor keeps the division below finite when smoothTime is 0.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.f / smoothTime, x = omega * dt;
    // Approximates exp(-x), which keeps the spring stable at long frame times.
    const float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (speed + omega * change) * dt;
    speed = (speed - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Going from 0 to 10, a result of 11 makes both sides true, so the value stops on the target
    // with speed 0.
    if ((target - current > 0.f) == (out > target)) {  // overshot
        out = target;
        speed = dt > 0.f ? (out - target) / dt : 0.f;
    }
    return out;
}

// How far an elastic content follows a pull of overStretch past the edge of a view of viewSize.
float rubberDelta(float overStretch, float viewSize) {
    if (viewSize <= 0.f) return 0.f;
    // The result grows ever more slowly and stays below viewSize: a pull of 100 in a view of 100
    // gives (1 - 1 / 1.55) * 100, about 35.5.
    return (1.f - 1.f / (std::fabs(overStretch) * 0.55f / viewSize + 1.f)) * viewSize *
           (overStretch < 0.f ? -1.f : 1.f);
}

}  // namespace

RectTransform* ScrollRect::view() const {
    if (viewport) return viewport.get();
    return gameObject().getComponent<RectTransform>();
}

bool ScrollRect::contentBounds(Vector2& min, Vector2& max, Vector2& viewMin, Vector2& viewMax) const {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v || c == v) return false;
    // Map the content's corners up through its parents' layout into the viewport's local units.
    const Rect r = c->rect();
    Vector2 lo{r.xMin(), r.yMin()}, hi{r.xMax(), r.yMax()};
    // Each step turns bounds in one object's units into its parent rect's units, by scale and
    // position but not rotation.
    for (RectTransform* at = c; at != v; at = at->parentRect()) {
        if (!at || !at->parentRect()) return false;  // not below the viewport
        const Vector3 p3 = at->layoutPosition();
        const Vector2 pos{p3.x, p3.y};
        const Vector2 s{at->transform().localScale.x, at->transform().localScale.y};
        Vector2 a{pos.x + lo.x * s.x, pos.y + lo.y * s.y}, b{pos.x + hi.x * s.x, pos.y + hi.y * s.y};
        // A negative scale swaps the corners, so they are sorted again.
        lo = {std::min(a.x, b.x), std::min(a.y, b.y)};
        hi = {std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    const Rect vr = v->rect();
    min = lo;
    max = hi;
    viewMin = vr.min();
    viewMax = vr.max();
    return true;
}

Vector2 ScrollRect::normalizedPosition() const {
    Vector2 lo, hi, vlo, vhi;
    if (!contentBounds(lo, hi, vlo, vhi)) return stored;
    // An axis on which the content fits has no position of its own and reports the stored value.
    Vector2 out = stored;
    const float hiddenX = (hi.x - lo.x) - (vhi.x - vlo.x);
    const float hiddenY = (hi.y - lo.y) - (vhi.y - vlo.y);
    // Content 300 wide in a view of 100 hides 200; with its left edge 50 before the view's, the
    // position is 50 / 200 = 0.25.
    if (hiddenX > OVERFLOW_EPS) out.x = (vlo.x - lo.x) / hiddenX;
    if (hiddenY > OVERFLOW_EPS) out.y = (vlo.y - lo.y) / hiddenY;
    return out;
}

void ScrollRect::setNormalizedPosition(Vector2 pos) {
    pos = {std::clamp(pos.x, 0.f, 1.f), std::clamp(pos.y, 0.f, 1.f)};
    // Read before stored changes, since an axis that does not overflow answers with stored.
    const Vector2 before = normalizedPosition();
    stored = pos;
    Vector2 lo, hi, vlo, vhi;
    if (contentBounds(lo, hi, vlo, vhi)) {
        RectTransform* c = content.get();
        const float hiddenX = (hi.x - lo.x) - (vhi.x - vlo.x);
        const float hiddenY = (hi.y - lo.y) - (vhi.y - vlo.y);
        // Moving the content moves its bounds one for one (its parents between are not scaled here).
        if (hiddenX > OVERFLOW_EPS) c->anchoredPosition.x += (vlo.x - pos.x * hiddenX) - lo.x;
        // Position 0 brings the bottom edges together, and 1 the top edges.
        if (hiddenY > OVERFLOW_EPS) c->anchoredPosition.y += (vlo.y - pos.y * hiddenY) - lo.y;
    }
    const Vector2 after = normalizedPosition();
    // Recorded here so that the next notifyIfMoved does not report the same move again.
    lastNotified = after;
    if (!Vector2::approxEqual(before, after, 1e-6f)) onValueChanged.invoke(after);
}

bool ScrollRect::scrollBounds(Bounds& b) const {
    if (!contentBounds(b.min, b.max, b.viewMin, b.viewMax)) return false;
    const Vector2 pivot = content.get()->pivot;
    for (int axis = 0; axis < 2; ++axis) {
        const float excess =
            (axisOf(b.viewMax, axis) - axisOf(b.viewMin, axis)) - (axisOf(b.max, axis) - axisOf(b.min, axis));
        // Content smaller than the view is treated as filling it, with the spare room shared by
        // the pivot. A height of 60 in a view of 100 with pivot 1 gets all 40 below, so it rests
        // against the top.
        if (excess > 0.f) {
            axisOf(b.min, axis) -= excess * axisOf(pivot, axis);
            axisOf(b.max, axis) += excess * (1.f - axisOf(pivot, axis));
        }
    }
    return true;
}

Vector2 ScrollRect::calculateOffset(Vector2 delta) const {
    Vector2 offset;
    Bounds b;
    if (movementType == MovementType::UNRESTRICTED || !scrollBounds(b)) return offset;
    const bool scrolls[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!scrolls[axis]) continue;
        const float lo = axisOf(b.min, axis) + axisOf(delta, axis),
                    hi = axisOf(b.max, axis) + axisOf(delta, axis);
        // The correction closes the gap at an edge: a view starting at 0 and content that would
        // start at 20 give -20. The low edge is tested first.
        if (lo > axisOf(b.viewMin, axis) + OVERFLOW_EPS)
            axisOf(offset, axis) = axisOf(b.viewMin, axis) - lo;
        else if (hi < axisOf(b.viewMax, axis) - OVERFLOW_EPS)
            axisOf(offset, axis) = axisOf(b.viewMax, axis) - hi;
    }
    return offset;
}

void ScrollRect::setContentAnchoredPosition(Vector2 pos) {
    RectTransform* c = content.get();
    if (!c) return;
    // An axis that does not scroll keeps its position whatever the caller computed.
    if (!horizontal) pos.x = c->anchoredPosition.x;
    if (!vertical) pos.y = c->anchoredPosition.y;
    c->anchoredPosition = pos;
}

float ScrollRect::unitsPerPixel() const {
    const RectTransform* v = view();
    if (!v) return 1.f;
    const float pixels = v->screenRect().width, units = v->rect().width;
    // A view 100 units wide that covers 200 pixels gives 0.5. The horizontal ratio serves both
    // axes, and 1 stands in when either width is not positive.
    return pixels > 0.f && units > 0.f ? units / pixels : 1.f;
}

void ScrollRect::notifyIfMoved() {
    const Vector2 now = normalizedPosition();
    if (Vector2::approxEqual(now, lastNotified, 1e-6f)) return;
    const bool first = lastNotified.x < 0.f;
    lastNotified = now;
    if (!first) onValueChanged.invoke(now);
}

void ScrollRect::onBeginDrag(const PointerEventData& event) {
    RectTransform* c = content.get();
    if (!c) return;
    speed = {};
    dragging = true;
    settling = false;
    // Measured from the press, so the distance covered before the drag began counts too.
    pointerStart = event.pressPosition;
    contentStart = c->anchoredPosition;
}

void ScrollRect::onDrag(const PointerEventData& event) {
    RectTransform* c = content.get();
    if (!dragging || !c) return;
    // Worked out from the start of the drag, not from the last event, so the rubber resistance
    // does not add up.
    Vector2 pos = contentStart + (event.position - pointerStart) * unitsPerPixel();
    // The bounds reflect the content's present position, so the move is passed relative to it.
    const Vector2 offset = calculateOffset(pos - c->anchoredPosition);
    pos = pos + offset;
    if (movementType == MovementType::ELASTIC) {
        Bounds b;
        // pos now sits at the edge, and this lets it pass by the damped pull. The offset points
        // back inside, hence the subtraction: an offset of -100 in a view of 100 leaves the
        // content about 35.5 beyond.
        if (scrollBounds(b))
            for (int axis = 0; axis < 2; ++axis)
                if (axisOf(offset, axis) != 0.f)
                    axisOf(pos, axis) -=
                        rubberDelta(axisOf(offset, axis), axisOf(b.viewMax, axis) - axisOf(b.viewMin, axis));
    }
    setContentAnchoredPosition(pos);
    notifyIfMoved();
}

void ScrollRect::onEndDrag(const PointerEventData&) {
    dragging = false;
    settling = true;
}

void ScrollRect::onScroll(const PointerEventData& event) {
    RectTransform* c = content.get();
    if (!c) return;
    // The wheel turned away from the user shows what lies above (or, scrolling only sideways, left).
    Vector2 delta{0.f, -event.scrollDelta};
    if (horizontal && !vertical) delta = {-event.scrollDelta, 0.f};
    Vector2 pos = c->anchoredPosition + delta * scrollSensitivity;
    // Elastic content may pass the edge here; lateUpdate brings it back.
    if (movementType == MovementType::CLAMPED) pos = pos + calculateOffset(pos - c->anchoredPosition);
    setContentAnchoredPosition(pos);
    // scrolling lasts until the end of the next lateUpdate and triples the spring time there,
    // softening the pull while the wheel turns.
    scrolling = settling = true;
    notifyIfMoved();
}

void ScrollRect::lateUpdate(float dt) {
    RectTransform* c = content.get();
    if (!c || dt <= 0.f) return;
    const bool userMoved = settling || dragging;  // code that moves the content raises nothing here
    const Vector2 offset = settling ? calculateOffset({}) : Vector2{};
    // Settling ends once nothing is out of bounds and both speeds are 0; userMoved was read
    // earlier, so this frame still reports.
    if (settling && !dragging && offset == Vector2{} && speed == Vector2{}) settling = false;
    if (settling && !dragging) {
        Vector2 pos = c->anchoredPosition;
        for (int axis = 0; axis < 2; ++axis) {
            float& v = axisOf(speed, axis);
            if (movementType == MovementType::ELASTIC && axisOf(offset, axis) != 0.f) {
                const float at = axisOf(pos, axis);
                axisOf(pos, axis) =
                    smoothDamp(at, at + axisOf(offset, axis), v, elasticity * (scrolling ? 3.f : 1.f), dt);
                if (std::fabs(v) < STOP_SPEED) v = 0.f;
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // 0.25 turns 400 into 200 in half a second.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < STOP_SPEED) v = 0.f;
                axisOf(pos, axis) += v * dt;
            } else {
                v = 0.f;
            }
        }
        if (movementType == MovementType::CLAMPED) {
            const Vector2 back = calculateOffset(pos - c->anchoredPosition);
            pos = pos + back;
            // Speed into the edge is dropped, or the content would keep pushing against it and
            // settle later.
            if (back.x != 0.f) speed.x = 0.f;
            if (back.y != 0.f) speed.y = 0.f;
        }
        setContentAnchoredPosition(pos);
    }
    if (dragging && inertia) {
        const Vector2 moved = (c->anchoredPosition - prevPosition) / dt;
        // Blends towards the latest speed so one uneven frame does not decide the glide: dt 0.02
        // takes a fifth of the difference, and 0.1 or more takes all of it.
        speed = speed + (moved - speed) * std::min(1.f, dt * 10.f);
    }
    // Kept up to date outside drags as well, so the first dragged frame measures just its own
    // movement.
    prevPosition = c->anchoredPosition;
    scrolling = false;
    if (userMoved) notifyIfMoved();
}

void ScrollRect::onDisable() {
    // Without this, a drag or glide cut off by disabling would carry on when the component is
    // enabled again.
    dragging = settling = false;
    speed = {};
}

}  // namespace engine
