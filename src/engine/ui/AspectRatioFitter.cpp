/*
 * Resizes its own rectangle to hold width / height at aspectRatio, one axis per setLayout call.
 * The two modes where one side follows the other write just the dependent side; the two parent
 * modes set both sides in the axis 0 call.
 */
#include "engine/ui/AspectRatioFitter.h"

#include "engine/ui/RectTransform.h"

namespace engine {

// Covers what setLayout reads: mode, ratio, own size and the parent's size. A new input to
// setLayout belongs here too.
void AspectRatioFitter::addInputs(LayoutSignature& sig) const {
    sig.add(static_cast<int>(aspectMode)), sig.add(aspectRatio);
    if (const RectTransform* rt = rectTransform()) {
        const Rect r = rt->rect();
        sig.add(r.width), sig.add(r.height);
        if (const RectTransform* p = rt->parentRect()) {
            const Rect pr = p->rect();
            sig.add(pr.width), sig.add(pr.height);
        }
    }
}

void AspectRatioFitter::setLayout(int axis) {
    RectTransform* rt = rectTransform();
    // A ratio of zero or below leaves the rectangle alone, which also keeps the divisions below
    // defined.
    if (!rt || aspectRatio <= 0.f) return;
    using A = RectTransform::Axis;
    switch (aspectMode) {
        case AspectMode::NONE:
            return;
        case AspectMode::WIDTH_CONTROLS_HEIGHT:
            if (axis == 1) rt->setSizeWithCurrentAnchors(A::VERTICAL, rt->rect().width / aspectRatio);
            return;
        case AspectMode::HEIGHT_CONTROLS_WIDTH:
            if (axis == 0) rt->setSizeWithCurrentAnchors(A::HORIZONTAL, rt->rect().height * aspectRatio);
            return;
        case AspectMode::FIT_IN_PARENT:
        case AspectMode::ENVELOPE_PARENT: {
            const RectTransform* parent = rt->parentRect();
            if (axis != 0 || !parent) return;
            const Vector2 size = parent->rect().size();
            // Stretched anchors make sizeDelta the difference from the parent's size, which the
            // formulas below rely on.
            rt->anchorMin = {0.f, 0.f};
            rt->anchorMax = {1.f, 1.f};
            rt->anchoredPosition = {0.f, 0.f};
            rt->sizeDelta = {0.f, 0.f};
            // Too wide a parent for the ratio: the height decides when fitting, the width when covering.
            const bool heightDecides =
                (size.y * aspectRatio < size.x) == (aspectMode == AspectMode::FIT_IN_PARENT);
            // With a 200 by 100 parent and ratio 1, fitting sets sizeDelta.x to -100 (100 by 100)
            // and covering sets sizeDelta.y to 100 (200 by 200).
            if (heightDecides)
                rt->sizeDelta.x = size.y * aspectRatio - size.x;
            else
                rt->sizeDelta.y = size.x / aspectRatio - size.y;
            return;
        }
    }
}

}  // namespace engine
