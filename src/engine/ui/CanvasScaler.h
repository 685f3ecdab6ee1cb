#pragma once

#include "engine/math/Vector2.h"
#include "engine/ui/LayoutController.h"

namespace engine {

// Sets the scale factor of the root screen canvas on its object, so that one layout serves every
// screen: a constant number of pixels per unit, or a scale from the screen's size against a reference
// resolution. Matching interpolates between fitting the width (0) and the height (1) on a log scale;
// expanding keeps the whole reference area on screen, shrinking fills the screen with it.
class CanvasScaler final : public LayoutController {
public:
    enum class ScaleMode { CONSTANT_PIXEL_SIZE, SCALE_WITH_SCREEN_SIZE };
    enum class ScreenMatchMode { MATCH_WIDTH_OR_HEIGHT, EXPAND, SHRINK };

    ScaleMode uiScaleMode = ScaleMode::CONSTANT_PIXEL_SIZE;
    float scaleFactor = 1.f;  // constant pixel size
    Vector2 referenceResolution{800.f, 600.f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MATCH_WIDTH_OR_HEIGHT;
    float matchWidthOrHeight = 0.f;

    // The factor for a screen of this size.
    float scaleFor(Vector2 screen) const;

protected:
    Stage stage() const override { return Stage::SCREEN; }
    void setLayout(int axis) override;
    void addInputs(LayoutSignature& sig) const override;
};

}  // namespace engine
