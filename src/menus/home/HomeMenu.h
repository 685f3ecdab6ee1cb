#pragma once

#include "core/ui/OverlayMenu.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
}

// The world's home screen: the world's name and mode, my premium time, my friend invitation code,
// the outside links, the account settings, and the way back to the world selection. Opened from the
// HUD's button row; opens the settings, the credits, the rating prompt and, on a casual world, its
// rules. One per in-game scene (IG::homeMenu). Main thread.
class HomeMenu final : public OverlayMenu {
public:
    // Below this many accepted invitations the gem bag shows that inviting still pays.
    static constexpr int32_t FULL_INVITE_AMOUNT = 5;

    // Schedules this world's notifications, then leaves for the world selection at once.
    void goBackToHome();
    void openAccountSettings();
    // My invitation code onto the clipboard and into the code line.
    void copyFriendInviteCode();
    void btn_discord();
    void btn_youtube();
    void btn_instagram();
    void btn_agbs();
    void btn_datenschutz();

    // ---- set when the scene is built
    SmartText* premiumTimeLeft = nullptr;
    SmartText* mapFriendInviteCode = nullptr;
    SmartText* selectedServerMode = nullptr;
    SmartText* worldNameText = nullptr;
    SmartButton* infoButtonCasual = nullptr;
    engine::GameObject* gemBag = nullptr;
    SmartButton* rateUsButton = nullptr;

    // The casual rules button only on a casual world.
    void awake() override;
    // The world's name and mode, the gem bag and the rating button, each time the menu shows.
    void onEnable() override;
    // The premium line.
    void update(float dt) override;

    // The menu (closed) under parent.
    static HomeMenu* build(engine::GameObject& parent);

private:
    void showPremiumTimeLeft();
};
