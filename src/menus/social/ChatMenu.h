#pragma once

#include "core/ui/OverlayMenu.h"

// The chat. So far nothing to set up.
class ChatMenu final : public OverlayMenu {
public:
    // One-time set-up at scene start.
    void init() {}
};
