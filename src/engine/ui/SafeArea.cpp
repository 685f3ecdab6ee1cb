/*
 * Turns the screen size and safe-area insets into anchor fractions, and puts the same values into
 * the layout signature.
 */
#include "engine/ui/SafeArea.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void SafeArea::addInputs(LayoutSignature& sig) const {
    const AppInfo& app = engine().app();
    sig.add(app.screenWidth), sig.add(app.screenHeight);
    const AppInfo::Insets& in = app.safeAreaInsets;
    sig.add(in.left), sig.add(in.right), sig.add(in.top), sig.add(in.bottom);
}

void SafeArea::setLayout(int axis) {
    RectTransform* rt = rectTransform();
    // Both axes are written in the horizontal pass, so the vertical call has nothing left to do.
    if (axis != 0 || !rt) return;
    const AppInfo& app = engine().app();
    const float w = static_cast<float>(std::max(1, app.screenWidth)),
                h = static_cast<float>(std::max(1, app.screenHeight));
    const AppInfo::Insets& in = app.safeAreaInsets;
    // A left inset of 100 on a screen 1000 pixels wide gives 0.1; the clamp keeps oversized insets
    // within the parent.
    rt->anchorMin = {std::clamp(in.left / w, 0.f, 1.f), std::clamp(in.bottom / h, 0.f, 1.f)};
    rt->anchorMax = {std::clamp(1.f - in.right / w, 0.f, 1.f), std::clamp(1.f - in.top / h, 0.f, 1.f)};
    rt->sizeDelta = {0.f, 0.f};
    rt->anchoredPosition = {0.f, 0.f};
}

}  // namespace engine
