#pragma once

#include "engine/ui/LayoutController.h"

namespace engine {

// Sizes its own rectangle to its content on each axis it fits: the min or preferred size of its text
// or of its layout group (LayoutUtility), around its pivot.
class ContentSizeFitter final : public LayoutController {
public:
    enum class FitMode { UNCONSTRAINED, MIN_SIZE, PREFERRED_SIZE };

    FitMode horizontalFit = FitMode::UNCONSTRAINED;
    FitMode verticalFit = FitMode::UNCONSTRAINED;

protected:
    Stage stage() const override { return Stage::SELF; }
    void setLayout(int axis) override;
    void addInputs(LayoutSignature& sig) const override;
};

}  // namespace engine
