#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/RotatingIndex.h"
#include "core/ui/OverlayMenu.h"

class Player;
class PlayerStatistic;
class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// One player's profile (InGameSocial::S->profileMenu): name, points and place, statistics, trophies,
// civilisation, alliance, equipment and morale; on the own profile the picture choice and the
// alliance invitations, on another's the private chat, blocking, the alliance invitation and the
// casual world's attack rule. Main thread.
class ProfileMenu final : public OverlayMenu {
public:
    // ---- opening and closing
    // The loaded player of the id, shown over the open menus (stackOnTop) or in their place. An id the
    // world does not know opens nothing: a warning toast says so.
    void openPlayer(int64_t playerId, bool stackOnTop);
    // My own profile, closing the other menus.
    void openMyself();
    // The close button: on my profile a changed picture is sent first; the menu closes at once.
    void saveAndClose();

    // ---- buttons
    void swapProfilePicture(bool left);
    void onClanElementClicked();
    void onInvitePlayerClicked();
    void onCheckMyInvitesClicked();
    void closeInvitationPopup();
    void clearInvitationsClicked();
    void vellmarkInviteAccepted(const std::string& tag);
    void vellmarkInviteDeclined(const std::string& tag);
    void onPrivateMessageButtonClicked();
    void blockButtonClicked(bool unblock);
    void showInfo(bool militaryBonus);
    void unshowInfo();

    // Rebuilds everything for the player shown.
    void redisplay();

    // The casual world's panel for two last-round point counts: the smaller as a share of the larger in
    // percent (halves to even; 100 when both are 0) and whether the two may fight.
    struct CasualRelation {
        int32_t percent = 100;
        bool attackable = true;
    };
    static CasualRelation casualRelation(int32_t myPoints, int32_t hisPoints, float minFraction);

    // The shown player; null before the first opening.
    const std::shared_ptr<Player>& shownPlayer() const { return player; }
    int64_t shownPlayerId() const;

    // The menu under parent, hidden.
    static ProfileMenu* build(engine::GameObject& parent);

    // ---- set when the menu is built
    engine::Image* profilePic = nullptr;
    SmartText *username = nullptr, *points = nullptr, *rank = nullptr;
    SmartText *highestpoints = nullptr, *citycount = nullptr, *populationsum = nullptr, *unitkills = nullptr,
              *citiescaptured = nullptr, *citiesdestroyed = nullptr, *researchcount = nullptr,
              *hunterharvests = nullptr, *questssolved = nullptr;
    engine::GameObject* clanElement = nullptr;
    SmartText *clanname = nullptr, *clanmembershipstatus = nullptr;
    engine::Image *clanBackground = nullptr, *clanIcon = nullptr;
    engine::GameObject* controlledByVesk = nullptr;
    engine::GameObject *myInvitationsParent = nullptr, *myInvitationsNotificationIcon = nullptr,
                       *invitationListParent = nullptr;
    std::vector<engine::GameObject*> itemParents;  // by item category
    SmartButton *checkMyInvitationsButton = nullptr, *inviteButton = nullptr, *privateMessageButton = nullptr,
                *blockButton = nullptr, *unblockButton = nullptr;
    engine::GameObject* civBlock = nullptr;  // everything of the civilisation; hidden without one
    SmartText* civName = nullptr;
    engine::Image *civBackground = nullptr, *unitIcon = nullptr, *unitBackground = nullptr,
                  *ecoIcon = nullptr, *ecoBackground = nullptr;
    SmartText *unitInfoText = nullptr, *ecoInfoText = nullptr;
    engine::GameObject *bonusInfo1 = nullptr, *bonusInfo2 = nullptr, *raycastInfo = nullptr;
    std::vector<engine::Image*> playerTrophies_Asc, vellmarkTrophies_Asc;  // each with a count label child
    engine::GameObject* ifCasualWorld = nullptr;
    SmartText *powerDiffText = nullptr, *canFightText = nullptr;
    engine::GameObject* onlyIfYourself = nullptr;
    SmartText* moralValue = nullptr;
    engine::Image* moralSmiley = nullptr;
    engine::GameObject* goldenMoralSmileyEffect = nullptr;

    // One row of the invitation pop-up, as the last redisplay made it.
    struct InvitationRow {
        std::string tag;
        engine::GameObject* row = nullptr;
        SmartText* text = nullptr;
        engine::Image *banner = nullptr, *icon = nullptr;
        SmartButton *accept = nullptr, *decline = nullptr;
    };
    const std::vector<InvitationRow>& invitationRows() const { return invitations; }

private:
    bool isOwn() const;
    void fillStatistics(const PlayerStatistic& statistic);
    void clearStatistics();
    void showCasualPanel();
    void showTrophies();
    void showCivilisation();
    void showAlliance();
    void showInvitations();
    void showEquipment();
    void showMorale();

    std::shared_ptr<Player> player;
    RotatingIndex profilePicRotator{0};
    std::vector<InvitationRow> invitations;
};
