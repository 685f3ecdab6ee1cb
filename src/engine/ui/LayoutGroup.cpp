/*
 * Collects the children that take part in a layout, and holds the sizes and placement arithmetic
 * that concrete groups share. The horizontal input pass fills the child list, which is then used
 * for both axes. Subclasses store their totals through setLayoutInputForAxis and position children
 * with getStartOffset and setChildAlongAxis.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/GameObject.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void LayoutGroup::calculateLayoutInput(int axis) {
    if (axis != 0) return;  // the horizontal pass comes first and finds the children for both
    children.clear();
    sources.clear();
    const GameObject& obj = gameObject();
    for (int i = 0; i < obj.childCount(); ++i) {
        GameObject* c = obj.child(i);
        if (!LayoutUtility::takesPart(*c)) continue;
        // Both lists grow together, so the same index means the same child in each.
        children.push_back(c->getComponent<RectTransform>());
        sources.push_back(LayoutUtility::sourcesOf(*c));
    }
}

void LayoutGroup::addInputs(LayoutSignature& sig) const {
    addSettings(sig);
    sig.add(padding.left), sig.add(padding.right), sig.add(padding.top), sig.add(padding.bottom);
    sig.add(static_cast<int>(childAlignment));
    if (const RectTransform* rt = rectTransform()) {
        const Rect r = rt->rect();
        sig.add(r.width), sig.add(r.height);
    }
    const GameObject& obj = gameObject();
    sig.add(obj.childCount());
    // Goes through the object's current children, because the stored list is only refreshed during
    // a layout.
    for (int i = 0; i < obj.childCount(); ++i) {
        LayoutUtility::addInputs(*obj.child(i), sig);
    }
}

void LayoutGroup::setLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    totalMin[axis] = min;
    totalPreferred[axis] = preferred;
    totalFlexible[axis] = flexible < 0.f ? 0.f : flexible;
}

float LayoutGroup::alignmentOnAxis(int axis) const {
    // Relies on the enum running row by row, three to a row: MIDDLE_RIGHT is 5, giving 5 % 3 = 2
    // and so 1.0 across, and 5 / 3 = 1 and so 0.5 down.
    const int a = static_cast<int>(childAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::getStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required =
        requiredSpaceWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
    const RectTransform* rt = rectTransform();
    const float available = rt ? (axis == 0 ? rt->rect().width : rt->rect().height) : 0.f;
    // With 200 available, padding of 10 on each side and centred content of 100, the surplus is 80
    // and the start 10 + 40 = 50. Content that is too large makes the surplus negative, and
    // centred content then sticks out on both sides.
    const float surplus = available - required;
    return (axis == 0 ? padding.left : padding.top) + surplus * alignmentOnAxis(axis);
}

void LayoutGroup::setChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    // With both anchors on one point, sizeDelta is the child's size itself and positions count
    // from the top left corner.
    child.anchorMin = child.anchorMax = {0.f, 1.f};
    if (axis == 0) {
        child.sizeDelta.x = size;
        child.anchoredPosition.x = pos + size * child.pivot.x;
    } else {
        child.sizeDelta.y = size;
        // y points up, so moving down is negative: pos 20, size 40 and a pivot of 0.5 give -40,
        // the child's centre.
        child.anchoredPosition.y = -pos - size * (1.f - child.pivot.y);
    }
}

void LayoutGroup::setChildAlongAxis(RectTransform& child, int axis, float pos) {
    setChildAlongAxis(child, axis, pos, axis == 0 ? child.sizeDelta.x : child.sizeDelta.y);
}

}  // namespace engine
