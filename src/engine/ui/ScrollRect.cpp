#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
constexpr float OVERFLOW_EPS = 1e-4f;
}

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
    for (RectTransform* at = c; at != v; at = at->parentRect()) {
        if (!at || !at->parentRect()) return false;  // not below the viewport
        const Vector3 p3 = at->layoutPosition();
        const Vector2 pos{p3.x, p3.y};
        const Vector2 s{at->transform().localScale.x, at->transform().localScale.y};
        Vector2 a{pos.x + lo.x * s.x, pos.y + lo.y * s.y}, b{pos.x + hi.x * s.x, pos.y + hi.y * s.y};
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
    Vector2 out = stored;
    const float hiddenX = (hi.x - lo.x) - (vhi.x - vlo.x);
    const float hiddenY = (hi.y - lo.y) - (vhi.y - vlo.y);
    if (hiddenX > OVERFLOW_EPS) out.x = (vlo.x - lo.x) / hiddenX;
    if (hiddenY > OVERFLOW_EPS) out.y = (vlo.y - lo.y) / hiddenY;
    return out;
}

void ScrollRect::setNormalizedPosition(Vector2 pos) {
    pos = {std::clamp(pos.x, 0.f, 1.f), std::clamp(pos.y, 0.f, 1.f)};
    const Vector2 before = normalizedPosition();
    stored = pos;
    Vector2 lo, hi, vlo, vhi;
    if (contentBounds(lo, hi, vlo, vhi)) {
        RectTransform* c = content.get();
        const float hiddenX = (hi.x - lo.x) - (vhi.x - vlo.x);
        const float hiddenY = (hi.y - lo.y) - (vhi.y - vlo.y);
        // Moving the content moves its bounds one for one (its parents between are not scaled here).
        if (hiddenX > OVERFLOW_EPS) c->anchoredPosition.x += (vlo.x - pos.x * hiddenX) - lo.x;
        if (hiddenY > OVERFLOW_EPS) c->anchoredPosition.y += (vlo.y - pos.y * hiddenY) - lo.y;
    }
    const Vector2 after = normalizedPosition();
    if (!Vector2::approxEqual(before, after, 1e-6f)) onValueChanged.invoke(after);
}

}  // namespace engine
