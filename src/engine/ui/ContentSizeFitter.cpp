#include "engine/ui/ContentSizeFitter.h"

#include "engine/GameObject.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void ContentSizeFitter::addInputs(LayoutSignature& sig) const {
    sig.add(static_cast<int>(horizontalFit)), sig.add(static_cast<int>(verticalFit));
    LayoutUtility::addInputs(gameObject(), sig);
    if (const RectTransform* rt = rectTransform()) {
        const Rect r = rt->rect();
        sig.add(r.width), sig.add(r.height);
    }
}

void ContentSizeFitter::setLayout(int axis) {
    RectTransform* rt = rectTransform();
    const FitMode fit = axis == 0 ? horizontalFit : verticalFit;
    if (!rt || fit == FitMode::UNCONSTRAINED) return;
    // The fitter runs before the object's own group on each axis, so the group's sizes on this axis were
    // computed in this pass's first half.
    const float size = fit == FitMode::MIN_SIZE ? LayoutUtility::getMinSize(*rt, axis)
                                                : LayoutUtility::getPreferredSize(*rt, axis);
    rt->setSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::HORIZONTAL : RectTransform::Axis::VERTICAL,
                                  size);
}

}  // namespace engine
