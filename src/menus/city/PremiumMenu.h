#pragma once

#include "core/ui/OverlayMenu.h"

// The premium overview of all cities. So far nothing to set up.
class PremiumMenu final : public OverlayMenu {
public:
    // One-time set-up at scene start.
    void init() {}
};
