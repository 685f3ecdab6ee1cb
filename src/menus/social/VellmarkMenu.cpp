/*
 * Draws my alliance from the loaded table and sends the changes a member or leader makes. While
 * enabled, the menu listens to myClanUpdatedEvent, and redisplay rebuilds texts, member rows and
 * settings fields from the stored record. Edits in the settings pop-up stay local, in the input
 * fields, settingsSelectedStatus and the two rotators, until onChangeButtonClickedInPopup sends
 * them together. Answers carrying a record are written back through PlayerManager::setClan, by
 * applyAnswer or, when leaving, directly. Kicking works on selectedPlayerId, so a row click has to
 * come first.
 */
#include "menus/social/VellmarkMenu.h"

#include <algorithm>
#include <stdexcept>

#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/MenuText.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/VellmarkRows.h"
#include "menus/social/VellmarksMenu.h"
#include "world/model/Clan.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Has to match the number of enum values, because onSwitchJoinStatusPressed cycles from 0 to
// STATUS_COUNT - 1.
constexpr int32_t STATUS_COUNT = 2;  // Clan::ClanStatus OPEN, INVITE

// One call both sets and clears the error: an empty text hides the label.
void showError(SmartText* label, const std::string& text) {
    if (!label) return;
    UiBuild::setPlainText(label, text);
    label->gameObject().setActive(!text.empty());
}

// Turns an exception from the lookup into null, so callers have a single test for having no
// alliance.
std::shared_ptr<Clan> myClan() {
    try {
        return PlayerManager::getMyClan();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The maximum is the last valid index, not the count: five sprites give 4. An empty list would
// give -1 and is raised to 0, the same value as for a missing list.
void setMaxFrom(RotatingIndex& r, const std::vector<std::string>* sprites) {
    r.setMax(sprites ? std::max(0, static_cast<int32_t>(sprites->size()) - 1) : 0);
}

}  // namespace

void VellmarkMenu::awake() {
    OverlayMenu::awake();
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    setMaxFrom(clanIconRotator, ui ? &ui->vellmarkIcons : nullptr);
    setMaxFrom(clanBannerRotator, ui ? &ui->vellmarkBanners : nullptr);
}

void VellmarkMenu::onEnable() {
    OverlayMenu::onEnable();
    // Subscribed before the check below, which then catches up on anything that changed while the
    // menu was disabled and not listening.
    myClanChanged = PlayerManager::myClanUpdatedEvent.subscribe([this] { onMyVellmarkChanged(); });
    if (myClan())
        redisplay();
    else if (isOpen())
        OverlayMenu::closeAll();  // my alliance ended while another menu covered this one
}

void VellmarkMenu::onDisable() {
    // Ends the callbacks, which capture this, before the base class handles the disabling.
    myClanChanged.reset();
    OverlayMenu::onDisable();
}

void VellmarkMenu::onMyVellmarkChanged() {
    if (myClan())
        redisplay();
    else
        OverlayMenu::closeAll();
}

void VellmarkMenu::redisplay() {
    // The shared pointer is held to the end of the method, so the reference c stays valid even if
    // the table gets another record meanwhile.
    const std::shared_ptr<Clan> clan = myClan();
    if (!clan) return;
    const Clan& c = *clan;
    UiBuild::setPlainText(vellmarkName, RichTextEscape::escape(c.name + " [" + c.tag + "]"));
    UiBuild::setPlainText(vellmarkDescription, RichTextEscape::escape(c.text));
    UiBuild::setPlainText(membersValue, VellmarkRows::membersText(c));
    // The place counts from zero, so the first alliance has 0 and is shown as 1.
    UiBuild::setPlainText(rankingValue, std::to_string(c.getRankPlace_EXPENSIVE() + 1));
    UiBuild::setPlainText(powerValue, Utils::roundValue(static_cast<float>(c.rank_points), false));
    UiBuild::setPlainText(joinStatusText,
                          MenuText::get("clanstatus_" + VellmarkRows::statusName(c.clanStatus)));
    if (clanIcon) clanIcon->spriteName = VellmarkRows::iconSprite(c);
    if (clanBanner) clanBanner->spriteName = VellmarkRows::bannerSprite(c);
    // The required power is shown only when the status is not INVITE. An open alliance with
    // minPoints 500 shows "500", an invite-only one "-".
    UiBuild::setPlainText(necessaryPowerValue,
                          c.clanStatus == Clan::ClanStatus::INVITE ? "-" : std::to_string(c.minPoints));

    // The rows of the previous draw are destroyed and their pointers dropped before new ones are
    // added; otherwise each redraw would append the members once more.
    for (engine::GameObject* row : memberRows) engine().destroy(row);
    memberRows.clear();
    engine::GameObject* list =
        contentScroll && contentScroll->content ? &contentScroll->content->gameObject() : nullptr;
    if (list) {
        // The id is captured by value for the click, since the lambda outlives this loop. Only
        // rows that were really created are remembered for the next clean-up.
        auto add = [this, list](int64_t id, const char* role) {
            engine::GameObject* row = VellmarkRows::addMemberRow(*list, playerElementPrefab, id, role,
                                                                 PlayerManager::tryGetPlayer(id)->lastLogin,
                                                                 [this, id] { onPlayerClicked(id); });
            if (row) memberRows.push_back(row);
        };
        // The leader is stored apart from c.players and gets the first row here; memberCount adds
        // one for the same reason.
        add(c.leader, "owner");
        for (int64_t id : c.players) add(id, "member");
    }

    // Hides the way into the settings for ordinary members. It is set on every redraw, so a change
    // of leader shows up here as well.
    if (leaderOnly) leaderOnly->setActive(c.leader == PlayerManager::myPlayerId());

    // From here on the settings pop-up is reset to the stored values. That happens on every
    // redraw, so edits not yet sent are replaced when the alliance changes.
    if (vellmarkNameIfField) vellmarkNameIfField->setTextWithoutNotify(c.name);
    if (vellmarkDescriptionInputField) vellmarkDescriptionInputField->setTextWithoutNotify(c.text);
    if (necessaryPoweriInputField)
        necessaryPoweriInputField->setTextWithoutNotify(std::to_string(c.minPoints));
    // Assigned before showStatus, which builds its text from this field.
    settingsSelectedStatus = static_cast<int32_t>(c.clanStatus);
    showStatus();
    if (deleteAllOutgoingInvitationsButton)
        deleteAllOutgoingInvitationsButton->gameObject().setActive(!c.invitedPlayers.empty());
    // Both rotators take the stored choice before showIconChoice reads it back from them.
    clanIconRotator.setAct(c.flag);
    clanBannerRotator.setAct(c.flagBackground);
    showIconChoice();
}

// ---- settings

void VellmarkMenu::changeSettingsButtonPressed() {
    if (settingsPopup) settingsPopup->setActive(true);
}

void VellmarkMenu::closeChangeSettingsMenu() {
    if (settingsPopup) settingsPopup->setActive(false);
}

void VellmarkMenu::onSwitchJoinStatusPressed() {
    // With two states, 0 steps to 1, and from 1 the sum 2 reaches STATUS_COUNT and wraps to 0.
    // Nothing is sent until the change button is pressed.
    settingsSelectedStatus = settingsSelectedStatus + 1 >= STATUS_COUNT ? 0 : settingsSelectedStatus + 1;
    showStatus();
}

void VellmarkMenu::showStatus() {
    // The status name completes the text key, so INVITE looks up "clanstatus_INVITE".
    UiBuild::setPlainText(
        settingsJoinStatusText,
        MenuText::get("clanstatus_" +
                      VellmarkRows::statusName(static_cast<Clan::ClanStatus>(settingsSelectedStatus))));
}

void VellmarkMenu::showIconChoice() {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (!ui) return;
    // A negative index would become a huge size_t and fail the range checks below. An index
    // outside the list leaves the preview image as it was.
    const auto icon = static_cast<size_t>(clanIconRotator.getAct());
    const auto banner = static_cast<size_t>(clanBannerRotator.getAct());
    if (clanChangeIcon && icon < ui->vellmarkIcons.size())
        clanChangeIcon->spriteName = ui->vellmarkIcons[icon];
    if (clanChangeBanner && banner < ui->vellmarkBanners.size())
        clanChangeBanner->spriteName = ui->vellmarkBanners[banner];
}

// The step functions are called for their effect on the rotator; the preview then reads the new
// position through getAct.
void VellmarkMenu::swapIcon(bool left) {
    if (left)
        clanIconRotator.getPrevious();
    else
        clanIconRotator.getNext();
    showIconChoice();
}

void VellmarkMenu::swapBanner(bool left) {
    if (left)
        clanBannerRotator.getPrevious();
    else
        clanBannerRotator.getNext();
    showIconChoice();
}

bool VellmarkMenu::applyAnswer(const std::string& route, const std::string& text) {
    const auto record = VellmarkRows::readClan(route, text);
    // Two failures end here: an answer that could not be read (empty optional) and a readable one
    // without an alliance (null pointer). leaveButtonPressed needs to tell them apart and
    // therefore does not use this method.
    if (!record || !*record) return false;
    // The key is the tag inside the answer, not the one of the alliance shown before.
    PlayerManager::setClan((*record)->tag, *record);
    return true;
}

void VellmarkMenu::onChangeButtonClickedInPopup() {
    if (!vellmarkNameIfField) return;
    const std::string name = VellmarkRows::trimmed(vellmarkNameIfField->text());
    // The trimmed name goes back into the field, so the leader sees exactly what is checked and
    // sent.
    vellmarkNameIfField->setTextWithoutNotify(name);
    // The old message is cleared before the new check, so it does not stay visible once the name
    // is valid.
    showError(clannameErrorMessage, "");
    if (const std::string error = VellmarkRows::nameError(name); !error.empty()) {
        showError(clannameErrorMessage, error);
        return;
    }
    const std::string text = vellmarkDescriptionInputField ? vellmarkDescriptionInputField->text() : "";
    // The required power travels as the typed text; no number check happens here.
    const std::string power = necessaryPoweriInputField ? necessaryPoweriInputField->text() : "";
    requestWithCallbackOnMe(
        false, "changeClan",
        [this](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !answer.text) return;
            // The pop-up closes only after the new record is stored. A refused or unreadable
            // answer leaves it open with the typed values.
            if (applyAnswer("changeClan", *answer.text)) closeChangeSettingsMenu();
        },
        Utils::encodeTuple(name, std::string("quoven"), text, power, settingsSelectedStatus,
                           clanIconRotator.getAct(), clanBannerRotator.getAct()));
}

// ---- members

void VellmarkMenu::onPlayerClicked(int64_t playerId) {
    // Stored before any branch, because both the profile and the kick read it later.
    selectedPlayerId = playerId;
    const std::shared_ptr<Clan> clan = myClan();
    const int64_t me = PlayerManager::myPlayerId();
    // With leader 7, a click by 7 on member 12 opens the choice. A click by 7 on the own row, or
    // by member 9 on 12, goes straight to the profile.
    if (!clan || clan->leader != me || playerId == clan->leader) {
        onPlayerProfileOpenClicked();
        return;
    }
    if (playerActionsPopup) playerActionsPopup->setActive(true);
}

void VellmarkMenu::onPlayerProfileOpenClicked() {
    // Also reached directly from a row click, when the pop-up is not open; hiding it again does no
    // harm.
    if (playerActionsPopup) playerActionsPopup->setActive(false);
    if (InGameSocial::S && InGameSocial::S->profileMenu)
        InGameSocial::S->profileMenu->openPlayer(selectedPlayerId, true);
}

void VellmarkMenu::onClosePlayerPopup() {
    if (playerActionsPopup) playerActionsPopup->setActive(false);
}

void VellmarkMenu::onPlayerKickButtonClicked() {
    auto* state = LoadedWorld::state();
    // The limit itself is already too late: with clanKickBlockRounds at 10, round 9 still allows a
    // kick and round 10 gives the warning. Without a loaded state the kick is refused the same
    // way.
    if (!state || state->current_GLOBAL_Round >= ConfigManager::tables().clanKickBlockRounds) {
        if (G::S && G::S->toastManager)
            G::S->toastManager->postWarningMessage(MenuText::get("kick-period-over-warning"));
        return;
    }
    if (!G::S || !G::S->confirmPopUp) return;
    const std::string name = RichTextEscape::escape(PlayerManager::tryGetPlayer(selectedPlayerId)->username);
    // Copied so that the confirmed kick hits the player named in the question, even if
    // selectedPlayerId changes before the answer.
    const int64_t id = selectedPlayerId;
    G::S->confirmPopUp->openPopUp_Text(
        MenuText::get("kick_player_confirmation", {name}),
        MenuText::get("kick_player_confirmation_desc", {name}), [this, id] {
            requestWithCallbackOnMe(
                false, "kickPlayer",
                [this](const WebanswerSmall& answer) {
                    if (!answer.asExpected() || !answer.text) return;
                    // The action pop-up closes only once the alliance without the kicked member is
                    // in the table.
                    if (applyAnswer("kickPlayer", *answer.text) && playerActionsPopup)
                        playerActionsPopup->setActive(false);
                },
                Utils::encodeSingle(id));
        });
}

// ---- leaving and invitations

void VellmarkMenu::leaveButtonPressed() {
    const std::shared_ptr<Clan> clan = myClan();
    if (!clan || !G::S || !G::S->confirmPopUp) return;
    const std::string name = RichTextEscape::escape(clan->name);
    G::S->confirmPopUp->openPopUp_Text(
        MenuText::get("leave-vellmark-confirmation", {name}),
        MenuText::get("leave-vellmark-confirmation_desc", {name}), [this, tag = clan->tag] {
            requestWithCallbackOnMe(false, "leaveVellmark", [tag](const WebanswerSmall& answer) {
                if (!answer.asExpected() || !answer.text) return;
                // A null answer: the alliance is gone with me.
                const auto record = VellmarkRows::readClan("leaveVellmark", *answer.text);
                // An unreadable answer leaves the table alone. A null record is passed on under
                // the old tag, and so is the record of an alliance that continues without me.
                if (record) PlayerManager::setClan(tag, *record);
            });
        });
}

void VellmarkMenu::btn_deleteAllOutgoingInvitations() {
    requestWithCallbackOnMe(false, "deleteAllInvitations", [this](const WebanswerSmall& answer) {
        if (!answer.asExpected() || !answer.text) return;
        // The success message waits for the record to be stored, so an unreadable answer shows no
        // toast.
        if (!applyAnswer("deleteAllInvitations", *answer.text)) return;
        if (G::S && G::S->toastManager)
            G::S->toastManager->postSuccessMessage(MenuText::get("all-invitations-revoked"));
    });
}

// ---- scene

VellmarkMenu* VellmarkMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "VellmarkMenu");
    // Inactive before the component is added, so the menu is not shown while its parts are still
    // missing.
    root->setActive(false);
    auto* m = root->addComponent<VellmarkMenu>();
    // This name has to be one that registerTemplates registers, since redisplay creates the member
    // rows from it.
    m->playerElementPrefab = VellmarkRows::PLAYER_ROW_TEMPLATE;
    VellmarkRows::registerTemplates(parent.engine());

    m->clanBanner = UiBuild::object(*root, "Banner")->addComponent<engine::Image>();
    m->clanIcon = UiBuild::object(*root, "Icon")->addComponent<engine::Image>();
    m->vellmarkName = SmartText::build(*root, "Name", "");
    m->vellmarkDescription = SmartText::build(*root, "Description", "");
    m->membersValue = SmartText::build(*root, "Members", "");
    m->rankingValue = SmartText::build(*root, "Ranking", "");
    m->powerValue = SmartText::build(*root, "Power", "");
    m->necessaryPowerValue = SmartText::build(*root, "NecessaryPower", "");
    m->joinStatusText = SmartText::build(*root, "JoinStatus", "");
    engine::GameObject* scroll = UiBuild::object(*root, "Members");
    m->contentScroll = scroll->addComponent<engine::ScrollRect>();
    engine::GameObject* viewport = UiBuild::object(*scroll, "Viewport");
    m->contentScroll->viewport = viewport->getComponent<engine::RectTransform>();
    // redisplay puts the member rows under this content object; without it the list stays empty.
    m->contentScroll->content = UiBuild::object(*viewport, "Content")->getComponent<engine::RectTransform>();
    SmartButton::build(*root, "Leave")->bindEditorListener([m] { m->leaveButtonPressed(); });
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });

    // Controls meant for the leader go under this object, so redisplay can hide them with one
    // switch.
    m->leaderOnly = UiBuild::object(*root, "LeaderOnly");
    SmartButton::build(*m->leaderOnly, "Settings")->bindEditorListener([m] {
        m->changeSettingsButtonPressed();
    });

    engine::GameObject* settings = UiBuild::object(*root, "SettingsPopup");
    m->settingsPopup = settings;
    m->vellmarkNameIfField = UiBuild::object(*settings, "NameInput")->addComponent<engine::InputField>();
    // The field only caps the length; the minimum is checked by nameError when the change is sent.
    m->vellmarkNameIfField->characterLimit = VellmarksMenu::MAX_NAME_LENGTH;
    m->clannameErrorMessage = SmartText::build(*settings, "NameError", "");
    m->clannameErrorMessage->gameObject().setActive(false);
    m->vellmarkDescriptionInputField =
        UiBuild::object(*settings, "DescriptionInput")->addComponent<engine::InputField>();
    m->vellmarkDescriptionInputField->characterLimit = VellmarksMenu::MAX_DESCRIPTION_LENGTH;
    m->necessaryPoweriInputField =
        UiBuild::object(*settings, "PowerInput")->addComponent<engine::InputField>();
    m->settingsJoinStatusText = SmartText::build(*settings, "JoinStatus", "");
    SmartButton::build(*settings, "SwitchJoinStatus")->bindEditorListener([m] {
        m->onSwitchJoinStatusPressed();
    });
    m->clanChangeBanner = UiBuild::object(*settings, "Banner")->addComponent<engine::Image>();
    m->clanChangeIcon = UiBuild::object(*settings, "Icon")->addComponent<engine::Image>();
    SmartButton::build(*settings, "IconLeft")->bindEditorListener([m] { m->swapIcon(true); });
    SmartButton::build(*settings, "IconRight")->bindEditorListener([m] { m->swapIcon(false); });
    SmartButton::build(*settings, "BannerLeft")->bindEditorListener([m] { m->swapBanner(true); });
    SmartButton::build(*settings, "BannerRight")->bindEditorListener([m] { m->swapBanner(false); });
    m->deleteAllOutgoingInvitationsButton = SmartButton::build(*settings, "RevokeInvitations");
    m->deleteAllOutgoingInvitationsButton->bindEditorListener([m] { m->btn_deleteAllOutgoingInvitations(); });
    SmartButton::build(*settings, "Change")->bindEditorListener([m] { m->onChangeButtonClickedInPopup(); });
    SmartButton::build(*settings, "Close")->bindEditorListener([m] { m->closeChangeSettingsMenu(); });
    settings->setActive(false);

    engine::GameObject* actions = UiBuild::object(*root, "PlayerActionsPopup");
    m->playerActionsPopup = actions;
    SmartButton::build(*actions, "Profile")->bindEditorListener([m] { m->onPlayerProfileOpenClicked(); });
    SmartButton::build(*actions, "Kick")->bindEditorListener([m] { m->onPlayerKickButtonClicked(); });
    SmartButton::build(*actions, "Close")->bindEditorListener([m] { m->onClosePlayerPopup(); });
    // Stays hidden until onPlayerClicked finds the leader clicking on another member.
    actions->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-vellmark§");
    return m;
}
