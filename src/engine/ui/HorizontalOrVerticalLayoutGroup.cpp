/*
 * Measures a row or column of children and then places them; one body serves both directions, told
 * apart by isVertical. calcAlongAxis adds the children up along the group's direction, or takes
 * the largest across it, and stores the min, preferred and flexible totals. setChildrenAlongAxis
 * reads those totals back to divide the real size, so on each axis it must run after
 * calcAlongAxis. Both take a child's sizes from getChildSizes, which keeps measuring and placing
 * in agreement.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Only the settings declared in this class; LayoutGroup::addInputs adds padding and alignment
// itself.
void HorizontalOrVerticalLayoutGroup::addSettings(LayoutSignature& sig) const {
    sig.add(spacing);
    sig.add(childForceExpandWidth), sig.add(childForceExpandHeight);
    sig.add(childControlWidth), sig.add(childControlHeight);
}

void HorizontalOrVerticalLayoutGroup::getChildSizes(size_t index, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
    const RectTransform& child = *rectChildren()[index];
    const LayoutUtility::Sources& s = childSources(index);
    // Equal min and preferred mean that the slot of an uncontrolled child never shrinks below the
    // child's own size.
    if (!controlSize) {
        min = preferred = axis == 0 ? child.sizeDelta.x : child.sizeDelta.y;
        flexible = 0.f;
    } else {
        min = LayoutUtility::getMinSize(child, axis, s);
        preferred = LayoutUtility::getPreferredSize(child, axis, s);
        flexible = LayoutUtility::getFlexibleSize(child, axis, s);
    }
    // Raises the weight without lowering a larger one: 0 becomes 1, 3 stays 3. An uncontrolled
    // child gets it too, so its slot can grow while the child keeps its size.
    if (forceExpand) flexible = std::max(flexible, 1.f);
}

void HorizontalOrVerticalLayoutGroup::calcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding = axis == 0 ? padding.horizontal() : padding.vertical();
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0.f;
    // True when the axis crosses the group's direction: a row (isVertical false) gives false on
    // axis 0 and true on axis 1, a column the reverse.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const auto& kids = rectChildren();
    for (size_t i = 0; i < kids.size(); ++i) {
        float min, preferred, flexible;
        getChildSizes(i, axis, controlSize, forceExpand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing;
            totalPreferred += preferred + spacing;
            totalFlexible += flexible;
        }
    }
    // The loop added one spacing per child, but n children have n - 1 gaps. An empty group added
    // none, so subtracting there would push its total below the padding.
    if (!alongOtherAxis && !kids.empty()) {
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    // Keeps preferred from falling below min, so the divisor of minMaxLerp is never negative.
    totalPreferred = std::max(totalMin, totalPreferred);
    setLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::setChildrenAlongAxis(int axis, bool isVertical) {
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    const float size = axis == 0 ? rt->rect().width : rt->rect().height;
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float alignment = alignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const auto& kids = rectChildren();
    if (alongOtherAxis) {
        const float innerSize = size - (axis == 0 ? padding.horizontal() : padding.vertical());
        for (size_t i = 0; i < kids.size(); ++i) {
            RectTransform* child = kids[i];
            float min, preferred, flexible;
            getChildSizes(i, axis, controlSize, forceExpand, min, preferred, flexible);
            // The child fills the inner size within its limits. With inner size 100, min 20 and
            // preferred 60 it gets 60, or 100 if flexible; with inner size 10 it gets 20 and
            // sticks out. The inner std::max keeps the upper bound from dropping below the lower
            // one, which std::clamp requires.
            const float requiredSpace =
                std::clamp(innerSize, min, std::max(min, flexible > 0.f ? size : preferred));
            const float startOffset = getStartOffset(axis, requiredSpace);
            if (controlSize) {
                setChildAlongAxis(*child, axis, startOffset, requiredSpace);
            } else {
                const float own = axis == 0 ? child->sizeDelta.x : child->sizeDelta.y;
                setChildAlongAxis(*child, axis, startOffset + (requiredSpace - own) * alignment);
            }
        }
        return;
    }
    float pos = axis == 0 ? padding.left : padding.top;
    float itemFlexibleMultiplier = 0.f;
    const float surplusSpace = size - preferredSize(axis);
    if (surplusSpace > 0.f) {
        // With nothing flexible, the surplus stays empty and the whole block is shifted by the
        // alignment. getStartOffset adds the padding again, so it is taken off here.
        if (flexibleSize(axis) == 0.f)
            pos = getStartOffset(
                axis, preferredSize(axis) - (axis == 0 ? padding.horizontal() : padding.vertical()));
        else
            itemFlexibleMultiplier = surplusSpace / flexibleSize(axis);
    }
    float minMaxLerp = 0.f;
    // Equal totals would divide by zero; the factor then stays 0 and each child starts from its
    // min.
    if (minSize(axis) != preferredSize(axis))
        minMaxLerp = std::clamp((size - minSize(axis)) / (preferredSize(axis) - minSize(axis)), 0.f, 1.f);
    for (size_t i = 0; i < kids.size(); ++i) {
        RectTransform* child = kids[i];
        float min, preferred, flexible;
        getChildSizes(i, axis, controlSize, forceExpand, min, preferred, flexible);
        // Example: two children with min 50, preferred 100, flexible 1, spacing 10 and no padding
        // total 110, 210 and 2. At size 160 the factor is 0.5 and each gets 75; at size 300 the
        // surplus of 90 gives each 100 + 45 = 145.
        const float childSize = min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
        if (controlSize) {
            setChildAlongAxis(*child, axis, pos, childSize);
        } else {
            // Aligns the child inside its slot: a child of 40 in a slot of 100, centred, moves by
            // 30.
            const float own = axis == 0 ? child->sizeDelta.x : child->sizeDelta.y;
            setChildAlongAxis(*child, axis, pos + (childSize - own) * alignment);
        }
        pos += childSize + spacing;
    }
}

}  // namespace engine
