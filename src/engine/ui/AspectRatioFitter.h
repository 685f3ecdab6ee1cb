#pragma once

#include "engine/ui/LayoutController.h"

namespace engine {

// Keeps its rectangle at a width-to-height ratio: one side follows the other, or it fits inside (or
// covers) its parent's rectangle, centred.
class AspectRatioFitter final : public LayoutController {
public:
    enum class AspectMode {
        NONE,
        WIDTH_CONTROLS_HEIGHT,
        HEIGHT_CONTROLS_WIDTH,
        FIT_IN_PARENT,
        ENVELOPE_PARENT
    };

    AspectMode aspectMode = AspectMode::NONE;
    float aspectRatio = 1.f;  // width / height

protected:
    Stage stage() const override { return Stage::SELF; }
    void setLayout(int axis) override;
    void addInputs(LayoutSignature& sig) const override;
};

}  // namespace engine
