/*
 * Computes one factor from the screen size and the settings and writes it to the canvas on the
 * same object, where nested and world-space canvases are left alone.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {
Vector2 screenSize(const Engine& eng) {
    // At least 1 pixel a side, since log2 of a zero ratio would be minus infinity.
    return {static_cast<float>(std::max(1, eng.app().screenWidth)),
            static_cast<float>(std::max(1, eng.app().screenHeight))};
}
}  // namespace

float CanvasScaler::scaleFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::CONSTANT_PIXEL_SIZE) return scaleFactor > 0.f ? scaleFactor : 1.f;
    const float rx = referenceResolution.x > 0.f ? screen.x / referenceResolution.x : 1.f;
    const float ry = referenceResolution.y > 0.f ? screen.y / referenceResolution.y : 1.f;
    switch (screenMatchMode) {
        case ScreenMatchMode::EXPAND:
            return std::min(rx, ry);
        case ScreenMatchMode::SHRINK:
            return std::max(rx, ry);
        case ScreenMatchMode::MATCH_WIDTH_OR_HEIGHT:
            break;
    }
    const float t = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // With ratios 4 and 1 and t = 0.5 this gives 2^(2 * 0.5 + 0 * 0.5) = 2, where a linear mix
    // would give 2.5.
    return std::exp2(std::log2(rx) * (1.f - t) + std::log2(ry) * t);
}

void CanvasScaler::addInputs(LayoutSignature& sig) const {
    const Vector2 s = screenSize(engine());
    sig.add(s.x), sig.add(s.y);
    sig.add(static_cast<int>(uiScaleMode)), sig.add(scaleFactor);
    sig.add(referenceResolution.x), sig.add(referenceResolution.y);
    sig.add(static_cast<int>(screenMatchMode)), sig.add(matchWidthOrHeight);
    // The canvas's own factor counts as an input, so a write to it from elsewhere changes the
    // signature.
    if (const Canvas* c = gameObject().getComponent<Canvas>()) sig.add(c->scaleFactor);
}

void CanvasScaler::setLayout(int axis) {
    Canvas* c = gameObject().getComponent<Canvas>();
    // One factor serves both axes, so the axis 0 pass alone sets it.
    if (axis != 0 || !c || !c->isRootCanvas() || c->renderMode == Canvas::RenderMode::WORLD_SPACE) return;
    c->scaleFactor = scaleFor(screenSize(engine()));
}

}  // namespace engine
