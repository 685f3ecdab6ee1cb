#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/RotatingIndex.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
class InputField;
class ScrollRect;
}  // namespace engine

// My own alliance (the HUD's vellmarkMenu): its details and members; for the leader the settings
// pop-up (name, description, required power, join status, icon, banner), kicking members and revoking
// the invitations; leaving for everyone. Redrawn from the loaded alliance table whenever my alliance
// changes while the menu is shown; all menus close when I have none any more. Main thread.
class VellmarkMenu final : public OverlayMenu {
public:
    // Rebuilds everything from my alliance in the loaded world.
    void redisplay();
    // Redisplay while I have an alliance; else every menu closes.
    void onMyVellmarkChanged();

    void changeSettingsButtonPressed();
    void closeChangeSettingsMenu();
    // The join status in the settings pop-up steps to the next value, wrapping around.
    void onSwitchJoinStatusPressed();
    void swapIcon(bool left);
    void swapBanner(bool left);
    // Trims and checks the name, then sends the settings.
    void onChangeButtonClickedInPopup();
    void leaveButtonPressed();
    void btn_deleteAllOutgoingInvitations();
    // The leader on another member gets the choice of profile or kick; anyone else the profile.
    void onPlayerClicked(int64_t playerId);
    void onPlayerKickButtonClicked();
    void onPlayerProfileOpenClicked();
    void onClosePlayerPopup();

    // ---- set when the scene is built
    engine::GameObject *playerActionsPopup = nullptr, *settingsPopup = nullptr;
    engine::ScrollRect* contentScroll = nullptr;
    SmartText *vellmarkName = nullptr, *vellmarkDescription = nullptr, *membersValue = nullptr,
              *rankingValue = nullptr, *powerValue = nullptr, *necessaryPowerValue = nullptr,
              *joinStatusText = nullptr;
    engine::Image *clanIcon = nullptr, *clanBanner = nullptr;
    engine::GameObject* leaderOnly = nullptr;
    SmartText* settingsJoinStatusText = nullptr;
    engine::InputField *vellmarkNameIfField = nullptr, *vellmarkDescriptionInputField = nullptr,
                       *necessaryPoweriInputField = nullptr;
    SmartText* clannameErrorMessage = nullptr;
    int32_t settingsSelectedStatus = 0;                      // Clan::ClanStatus
    RotatingIndex clanIconRotator{0}, clanBannerRotator{0};  // maxima set from the icon lists
    engine::Image *clanChangeIcon = nullptr, *clanChangeBanner = nullptr;
    SmartButton* deleteAllOutgoingInvitationsButton = nullptr;
    std::string playerElementPrefab;  // the member row

    int64_t selectedPlayerId = -1;  // the member whose row was clicked last

    void awake() override;
    // Redraws and follows my alliance while shown; without one (it may have ended while another
    // menu covered this one) every menu closes.
    void onEnable() override;
    void onDisable() override;

    // The menu (closed) with its details, member list, leader controls and pop-ups under parent.
    static VellmarkMenu* build(engine::GameObject& parent);

private:
    void showIconChoice();
    void showStatus();
    // A "Clan" answer of route about my alliance goes into the table; false when it did not read.
    bool applyAnswer(const std::string& route, const std::string& text);

    std::vector<engine::GameObject*> memberRows;
    engine::Event<>::Subscription myClanChanged;  // held while enabled
};
