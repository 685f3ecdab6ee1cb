#pragma once

#include "core/ui/OverlayMenu.h"

// The research tree screen. So far nothing to build.
class ResearchMenu final : public OverlayMenu {
public:
    // Builds the screen once per scene.
    void rebuild() {}
};
