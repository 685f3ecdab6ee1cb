#pragma once

#include "core/ui/OverlayMenu.h"

// The minimap. So far nothing to set up.
class MinimapMenu final : public OverlayMenu {
public:
    // One-time set-up at scene start, for a spawned and living player.
    void init() {}
};
