#pragma once

#include "core/ui/OverlayMenu.h"

class SmartText;
namespace engine {
class GameObject;
class Slider;
}  // namespace engine
namespace platform {
class ShareSheet;
}

// How many friends I have invited (of the five that count) and the share sheet that invites one
// more with the game's download address and my name. Opened by the event bar and the home menu.
// One per in-game scene (IG::friendInviteMenu). Main thread.
class InviteFriendsMenu final : public OverlayMenu {
public:
    static constexpr int32_t COUNTED_INVITATIONS = 5;

    // The share sheet with the invitation text.
    void btn_inviteFriend();

    // ---- set when the scene is built
    engine::Slider* playersInvitedSlider = nullptr;
    SmartText* playerInvitedAmountText = nullptr;

    platform::ShareSheet* sharingAdapter = nullptr;  // the platform's share sheet, taken when created

    void awake() override;
    // The progress of my invitations, each time the menu shows.
    void onEnable() override;

    // The menu (closed) under parent.
    static InviteFriendsMenu* build(engine::GameObject& parent);
};
