#pragma once

#include <cstdint>

#include "core/ui/OverlayMenu.h"

// A player's profile. So far it shows nothing when asked to open.
class ProfileMenu final : public OverlayMenu {
public:
    void openPlayer(int64_t /*playerId*/, bool /*onTop*/) {}
};
