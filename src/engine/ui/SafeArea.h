#pragma once

#include "engine/ui/LayoutController.h"

namespace engine {

// Fits its rectangle to the part of its root screen canvas that the device leaves free (AppInfo's
// safe-area insets: a phone's notch and rounded corners; zero on the desktop). Screen UI that must
// stay reachable goes below it.
class SafeArea final : public LayoutController {
protected:
    Stage stage() const override { return Stage::SCREEN; }
    void setLayout(int axis) override;
    void addInputs(LayoutSignature& sig) const override;
};

}  // namespace engine
