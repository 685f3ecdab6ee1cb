#pragma once

#include "menus/city/InGameCityMenus.h"

class CasualWorldInfo;
class ChatMenu;
class CreditsMenu;
class EventMessage;
class HomeMenu;
class InviteFriendsMenu;
class ProfileMenu;
class RankingMenu;
class RateUsMenu;
class SettingsMenu;
class VellmarksMenu;
class WinningVellmarkInfoPopup;

// The social and home menus' part of the in-game registry. S is the live one (null outside the
// in-game scene).
class InGameSocial : public InGameCityMenus {
public:
    static inline InGameSocial* S = nullptr;

    ChatMenu* chatMenu = nullptr;
    ProfileMenu* profileMenu = nullptr;
    VellmarksMenu* vellmarksMenu = nullptr;
    WinningVellmarkInfoPopup* winningVellmarkInfoPopup = nullptr;
    CasualWorldInfo* casualWorldInfoMenu = nullptr;
    InviteFriendsMenu* friendInviteMenu = nullptr;
    RateUsMenu* rateUsMenu = nullptr;
    EventMessage* eventMessage = nullptr;
    HomeMenu* homeMenu = nullptr;
    SettingsMenu* settingsMenu = nullptr;
    CreditsMenu* creditsMenu = nullptr;
    RankingMenu* rankingMenu = nullptr;

    void awake() override;
    void onDestroy() override;
};
