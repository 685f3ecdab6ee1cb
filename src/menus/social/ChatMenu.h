#pragma once

#include "core/ui/OverlayMenu.h"

#include "core/geometry/Int2D.h"

// The chat. So far nothing to set up, and no ping of a map hex is ever awaited.
class ChatMenu final : public OverlayMenu {
public:
    // One-time set-up at scene start.
    void init() {}
    // The chat waits for the player to tap the hex to ping.
    bool isPingingTile() const { return false; }
    // Sends the ping of the tapped hex.
    void sendTilePing(Int2D /*hex*/) {}
};
