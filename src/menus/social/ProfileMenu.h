#pragma once

#include <cstdint>

#include "core/ui/OverlayMenu.h"

// A player's profile (IG::S->profileMenu). So far it only opens for a player and keeps which.
class ProfileMenu final : public OverlayMenu {
public:
    // The one entry to a player's profile: opens the menu (over the current one when stackOnTop).
    void openPlayer(int64_t playerId, bool stackOnTop) {
        shownPlayerId = playerId;
        open(stackOnTop);
    }

    int64_t shownPlayerId = -1;  // the player of the last openPlayer
};
