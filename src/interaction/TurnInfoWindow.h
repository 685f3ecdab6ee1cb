#pragma once

#include <functional>

#include "core/ui/OverlayMenu.h"

// The small window that explains rounds; its text is part of the scene. It stays shut during any
// tutorial.
class TurnInfoWindow final : public OverlayMenu {
public:
    // Whether a tutorial runs; installed by the layer that holds the tutorials. Empty: none runs.
    static inline std::function<bool()> inAnyTutorial;

    bool isAllowedToOpen() override;
};
