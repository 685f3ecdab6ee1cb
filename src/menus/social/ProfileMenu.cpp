/*
 * Shows one player's profile, the local player's own or another's, and carries out its buttons:
 * picture choice, invitations, private chat and blocking. openPlayer sets player, which the other
 * methods read, and redisplay draws the view from it, choosing by isOwn what is shown. Actions go
 * to the server first; their callbacks then update the local records and in many cases call
 * redisplay again. By then the records may have been replaced or another player opened, so
 * callbacks look LocalMe up anew and the statistics answer checks the player id. build makes the
 * parts once and leaves the menu hidden.
 */
#include "menus/social/ProfileMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/GameServerInstance.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/CivSelectMenu.h"
#include "interaction/SharedCanvasController.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/InvItem.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/SocialDisplay.h"
#include "menus/social/VellmarksMenu.h"
#include "world/model/Clan.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using SocialDisplay::inCasualWorld;
using SocialDisplay::spriteAt;

constexpr int32_t GOLDEN_MORALE_ABOVE = 700;
constexpr float UNREACHED_TROPHY_ALPHA = 0.5f;
constexpr float CIV_ICON_BACKGROUND_ALPHA = 0.9f;
constexpr const char* INVITED_COLOR = "<color=#FFE888>";

void setShown(engine::GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

void setShown(SmartButton* b, bool shown) {
    if (b) b->gameObject().setActive(shown);
}

// Null while G::S or its uiStorage is missing, so callers test the result before they use it.
const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("profile: " + what));
}

// The entry of a sprite list, or an empty sprite for an index outside it.
void warn(const std::string& text) {
    if (G::S && G::S->toastManager) G::S->toastManager->postWarningMessage(text);
}

void success(const std::string& text) {
    if (G::S && G::S->toastManager) G::S->toastManager->postSuccessMessage(text);
}

// Takes a pointer to a member of SoundStorage instead of a sound, so that the storage is read only
// after the null checks.
void playSound(SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

// Returns a copy of the list. It is empty while the account isn't there, and isBlocked then
// answers false for everyone.
std::vector<int64_t> blockedPlayers() {
    if (!G::S || !G::S->globalMeManager || !G::S->globalMeManager->getGlobalMe()) return {};
    return G::S->globalMeManager->getGlobalMe()->blockedPlayers;
}

bool isBlocked(int64_t id) {
    const auto blocked = blockedPlayers();
    return std::find(blocked.begin(), blocked.end(), id) != blocked.end();
}

int32_t maxClanMembers() {
    return ConfigManager::tables().maxClanMembers;
}

// The alliance's name and tag as a label shows them.
std::string clanTitle(const Clan& clan) {
    return RichTextEscape::escape(clan.name) + " [" + RichTextEscape::escape(clan.tag) + "]";
}

}  // namespace

// ---- opening and closing

void ProfileMenu::openPlayer(int64_t playerId, bool stackOnTop) {
    const auto* s = LoadedWorld::state();
    // Two tests, because the entry must exist and what it holds must not be null either. The
    // largest int64 is refused below even if there were a record under it.
    const bool known = s && s->players.tryGet(playerId) && *s->players.tryGet(playerId);
    if (!known || playerId == std::numeric_limits<int64_t>::max()) {
        warn("Unknown Player");
        return;
    }
    // player has to be set before redisplay, which reads it throughout and returns at once when it
    // is null.
    player = PlayerManager::tryGetPlayer(playerId);
    open(stackOnTop);
    redisplay();
}

void ProfileMenu::openMyself() {
    openPlayer(PlayerManager::myPlayerId(), false);
}

void ProfileMenu::saveAndClose() {
    if (isOwn()) {
        // The arrows only turn profilePicRotator; the choice is sent here, and only when it
        // differs from the stored one. The menu closes without waiting for the answer, so the
        // record changes later, in the callback, and stays as it was if the server refuses.
        LocalMe* me = PlayerManager::findMyself();
        const int32_t chosen = profilePicRotator.getAct();
        if (me && chosen != me->profilepic) {
            requestWithCallbackOnMe(
                false, "changeMyProfile",
                [chosen](const WebanswerSmall& answer) {
                    if (!answer.asExpected()) return;
                    if (LocalMe* m = PlayerManager::findMyself()) m->profilepic = chosen;
                },
                Utils::encodeSingle(chosen));
        }
    }
    close();
}

int64_t ProfileMenu::shownPlayerId() const {
    // Gives -1 when no player is set, so that a late answer carrying a real player's id finds no
    // match.
    return player ? player->playerId : -1;
}

bool ProfileMenu::isOwn() const {
    return player && player->playerId == PlayerManager::myPlayerId();
}

// ---- buttons

void ProfileMenu::swapProfilePicture(bool left) {
    // This is only a preview on the image. saveAndClose reads the same rotator later, so the
    // picture seen and the picture sent agree.
    const int32_t pic = left ? profilePicRotator.getPrevious() : profilePicRotator.getNext();
    if (profilePic && ui()) profilePic->spriteName = spriteAt(ui()->playerProfilePictureSprites, pic);
}

void ProfileMenu::onClanElementClicked() {
    if (!InGameSocial::S || !InGameSocial::S->vellmarksMenu) return;
    // showAlliance hides clanElement when the player's tag leads to no alliance; the click then
    // opens the menu without a particular alliance.
    if (clanElement && clanElement->activeSelf() && player && player->clan)
        InGameSocial::S->vellmarksMenu->openClan(*player->clan, false);
    else
        InGameSocial::S->vellmarksMenu->open(false);
}

void ProfileMenu::onInvitePlayerClicked() {
    if (!player) return;
    // The id is copied, so that the answer adds the player who was invited even if the menu shows
    // someone else by then.
    const int64_t id = player->playerId;
    requestWithCallbackOnMe(
        false, "invitePlayer",
        [this, id](const WebanswerSmall& answer) {
            if (!answer.asExpected()) return;
            if (auto clan = PlayerManager::getMyClan()) {
                // Adds the id only if it isn't listed yet. redisplay then finds it among the
                // invited players and hides the invite button.
                if (std::find(clan->invitedPlayers.begin(), clan->invitedPlayers.end(), id) ==
                    clan->invitedPlayers.end())
                    clan->invitedPlayers.push_back(id);
            }
            redisplay();
            success(MenuText::get("player-was-invited"));
        },
        Utils::encodeSingle(id));
}

void ProfileMenu::onCheckMyInvitesClicked() {
    setShown(myInvitationsParent, true);
}

void ProfileMenu::closeInvitationPopup() {
    setShown(myInvitationsParent, false);
}

void ProfileMenu::clearInvitationsClicked() {
    LocalMe* me = PlayerManager::findMyself();
    // With nothing to decline the popup just closes and no request goes out.
    if (!me || me->invitations.empty()) {
        closeInvitationPopup();
        return;
    }
    requestWithCallbackOnMe(false, "declineAllInvitations", [this](const WebanswerSmall&) {
        // LocalMe is looked up again because the pointer from before the request may be outdated
        // by now. The redisplay after it removes the rows and closes the popup.
        if (LocalMe* m = PlayerManager::findMyself()) m->invitations.clear();
        redisplay();
    });
}

void ProfileMenu::vellmarkInviteAccepted(const std::string& tag) {
    const auto clan = PlayerManager::tryGetClan(tag);
    if (!clan || static_cast<int64_t>(clan->players.size()) + 1 >= maxClanMembers()) {
        warn(MenuText::get("clan-is-full-warning"));
        return;
    }
    LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    if (me->clan) {
        warn(MenuText::get("already-in-clan-warning"));
        return;
    }
    requestWithCallbackOnMe(
        false, "acceptInvitation",
        [this, tag](const WebanswerSmall& answer) {
            // The answer's text is the alliance's record as JSON. A refused request, a text that
            // is no JSON object and a record that fromJson rejects all leave this null and end in
            // the same way: the view is redrawn and nothing is joined locally.
            std::shared_ptr<Clan> record;
            if (answer.asExpected() && answer.text) {
                // With false as the last argument, parse returns a discarded value for bad text
                // instead of throwing, and is_object is then false.
                const auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
                try {
                    if (doc.is_object()) record = Clan::fromJson(doc, jsonread::Path{});
                } catch (const std::exception&) {
                    record = nullptr;
                }
            }
            if (!record) {
                redisplay();
                return;
            }
            // The record is stored under its tag before the alliance button's handler runs below,
            // so that the handler can already find it. The invitation is removed only here, once
            // the acceptance is certain.
            PlayerManager::setClan(tag, std::move(record));
            if (LocalMe* m = PlayerManager::findMyself()) std::erase(m->invitations, tag);
            if (InGameSocial::S && InGameSocial::S->sharedCanvasController)
                InGameSocial::S->sharedCanvasController->onVellmarkButtonClicked();
            playSound(&SoundStorage::clanJoin);
        },
        Utils::encodeSingle(tag));
}

void ProfileMenu::vellmarkInviteDeclined(const std::string& tag) {
    requestWithCallbackOnMe(
        false, "declineInvitation",
        [this, tag](const WebanswerSmall&) {
            // Only this tag goes; the other invitations stay. The declined row is still on screen
            // at this point, and redisplay rebuilds the list without it.
            if (LocalMe* m = PlayerManager::findMyself()) std::erase(m->invitations, tag);
            redisplay();
        },
        Utils::encodeSingle(tag));
}

void ProfileMenu::onPrivateMessageButtonClicked() {
    if (!player) return;
    // A player the viewer has blocked can't be written to from here; he has to be unblocked first.
    if (isBlocked(player->playerId)) {
        warn(MenuText::get("player-blocked-warning"));
        return;
    }
    OverlayMenu::closeAll();
    if (InGameSocial::S && InGameSocial::S->chatMenu) InGameSocial::S->chatMenu->openChat(player->playerId);
}

void ProfileMenu::blockButtonClicked(bool unblock) {
    if (!player) return;
    requestWithCallbackOnMe(
        false, unblock ? "unblockPlayer" : "blockPlayer",
        [this, unblock](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !G::S || !G::S->globalMeManager) return;
            // The block list is read from the global account, so that is fetched afresh before
            // anything is redrawn. Redrawing at once would still show the old button, because
            // isBlocked would see the old list.
            G::S->globalMeManager->refetchGlobalMe([this, unblock] {
                success(MenuText::get(unblock ? "player-unblocked-success" : "player-blocked-success"));
                if (InGameSocial::S && InGameSocial::S->chatMenu)
                    InGameSocial::S->chatMenu->redisplayChatSelectionCards();
                redisplay();
            });
        },
        Utils::encodeSingle(player->playerId));
}

void ProfileMenu::showInfo(bool militaryBonus) {
    // raycastInfo carries the catcher button whose click calls unshowInfo, so it is shown together
    // with either panel; without it an open panel could not be clicked away.
    setShown(raycastInfo, true);
    engine::GameObject* panel = militaryBonus ? bonusInfo1 : bonusInfo2;
    setShown(panel, true);
    // The panel is activated first and then given the trigger that build registered on its
    // Animator, which starts the opening animation on each showing.
    if (panel)
        if (auto* a = panel->getComponent<engine::Animator>()) a->setTrigger(OverlayMenu::OPEN_TRIGGER);
}

void ProfileMenu::unshowInfo() {
    for (engine::GameObject* o : {raycastInfo, bonusInfo1, bonusInfo2}) setShown(o, false);
}

// ---- redisplay

ProfileMenu::CasualRelation ProfileMenu::casualRelation(int32_t myPoints, int32_t hisPoints,
                                                        float minFraction) {
    // The smaller score is measured against the larger, so it doesn't matter who is ahead. With
    // 300 and 400 points the share is 75 percent; with a minFraction of 0.5 the bound is 200,
    // which 300 reaches, so attackable is true. With 100 against 400 the share is 25 percent and
    // attackable is false.
    const int32_t hi = std::max(myPoints, hisPoints), lo = std::min(myPoints, hisPoints);
    CasualRelation out;
    // Two players without points are equals.
    if (hi == 0) return out;
    // hi can't be 0 here, so the division is defined. A half is rounded to the even neighbour: 1
    // point against 8 is 12.5 percent and becomes 12.
    const float share = static_cast<float>(lo) / static_cast<float>(hi) * 100.f;
    out.percent = static_cast<int32_t>(Utils::roundHalfEven(share));
    out.attackable = minFraction * static_cast<float>(hi) <= static_cast<float>(lo);
    return out;
}

void ProfileMenu::clearStatistics() {
    for (SmartText* label : {highestpoints, citycount, populationsum, unitkills, citiescaptured,
                             citiesdestroyed, researchcount, hunterharvests, questssolved})
        UiBuild::setPlainText(label, "");
}

void ProfileMenu::fillStatistics(const PlayerStatistic& s) {
    UiBuild::setPlainText(citycount, std::to_string(s.currentCityCount));
    UiBuild::setPlainText(citiescaptured, std::to_string(s.totalCitiesCaptured));
    UiBuild::setPlainText(citiesdestroyed, std::to_string(s.totalCitiesDestroyed));
    UiBuild::setPlainText(hunterharvests, std::to_string(s.totalHunterHarvests));
    UiBuild::setPlainText(highestpoints, std::to_string(s.highestPoints));
    UiBuild::setPlainText(populationsum, std::to_string(s.currentTotalPopulation));
    UiBuild::setPlainText(questssolved, std::to_string(s.totalQuestsSolved));
    UiBuild::setPlainText(researchcount, std::to_string(s.totalResearchesResearched));
    UiBuild::setPlainText(unitkills, std::to_string(s.totalUnitsKilled));
}

// Can run any number of times: the parts are set or hidden anew, and rows and tiles built earlier
// are removed first. It also closes the info panels and the invitation popup, so a callback that
// redraws shuts them too.
void ProfileMenu::redisplay() {
    if (!player) return;
    const bool own = isOwn();
    const int64_t id = player->playerId;

    // 1. Statistics and blocking.
    if (own) {
        // The own statistics are part of LocalMe and need no request. Another player's have to be
        // fetched, as the other branch does.
        if (LocalMe* me = PlayerManager::findMyself()) fillStatistics(me->statistic);
        setShown(blockButton, false);
        setShown(unblockButton, false);
    } else {
        const bool blocked = isBlocked(id);
        setShown(unblockButton, blocked);
        setShown(blockButton, !blocked);
        // The labels stay blank until the answer comes, so that the figures of the player shown
        // before don't stand under the new name.
        clearStatistics();
        requestWithCallbackOnMe(
            false, "getPlayerStatistic",
            [this, id](const WebanswerSmall& answer) {
                // The menu may show someone else when the answer arrives. It is dropped then, as
                // it would put one player's figures into another's profile.
                if (!answer.asExpected() || !answer.text || shownPlayerId() != id) return;
                const auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
                try {
                    // The record is read completely before a label is written, so one that fails
                    // is reported and leaves the labels blank, not half filled.
                    if (doc.is_object()) fillStatistics(PlayerStatistic::fromJson(doc, jsonread::Path{}));
                } catch (const std::exception& e) {
                    report(std::string("getPlayerStatistic: ") + e.what());
                }
            },
            Utils::encodeSingle(id));
    }

    // 2. AI players of even ids carry the badge.
    setShown(controlledByVesk, player->isAiControlled && id % 2 == 0);

    // 3.
    unshowInfo();
    UiBuild::setPlainText(username, RichTextEscape::escape(player->username));
    setShown(onlyIfYourself, false);

    // 4.-5.
    showCasualPanel();
    // The value -1 marks a defeated player, who gets 0 points and a word in place of the rank,
    // without the rank being worked out at all. Ranks count from 0, so the leader shows as 1.
    if (player->pointsFromLastRound == -1) {
        UiBuild::setPlainText(points, "0");
        UiBuild::setPlainText(rank, MenuText::get("defeated"));
    } else {
        UiBuild::setPlainText(points, std::to_string(player->pointsFromLastRound));
        UiBuild::setPlainText(rank, std::to_string(player->getRankPlace_EXPENSIVE() + 1));
    }

    // 6.-9.
    showTrophies();
    showCivilisation();
    showAlliance();
    const UiStorage* u = ui();
    // The rotator takes the highest index, so 12 pictures give 11. It is made anew and put on the
    // stored picture, so the arrows start from what is shown and a choice that wasn't sent does
    // not outlast a redisplay.
    profilePicRotator =
        RotatingIndex(u ? static_cast<int32_t>(u->playerProfilePictureSprites.size()) - 1 : 0);
    profilePicRotator.setAct(player->profilepic);
    if (profilePic && u)
        profilePic->spriteName = spriteAt(u->playerProfilePictureSprites, player->profilepic);

    // 10.-13.
    showInvitations();
    setShown(onlyIfYourself, own);
    setShown(checkMyInvitationsButton, own);
    LocalMe* me = PlayerManager::findMyself();
    // The mark on the invitations button is for the own profile only, and only while at least one
    // invitation is open.
    setShown(myInvitationsNotificationIcon, own && me && !me->invitations.empty());
    // The invite button is shown only to the leader of an alliance, and only for another player
    // who is neither a member of it nor already invited. When one of the records is missing the
    // button stays hidden.
    bool invitable = false;
    if (!own && me && me->clan) {
        if (auto clan = PlayerManager::getMyClan(); clan && clan->leader == me->playerId) {
            const auto has = [id](const std::vector<int64_t>& ids) {
                return std::find(ids.begin(), ids.end(), id) != ids.end();
            };
            invitable = !has(clan->invitedPlayers) && !has(clan->players);
        }
    }
    setShown(inviteButton, invitable);
    setShown(myInvitationsParent, false);
    setShown(privateMessageButton, !own);

    // 14.-15.
    showEquipment();
    showMorale();
}

void ProfileMenu::showCasualPanel() {
    const LocalMe* me = PlayerManager::findMyself();
    const auto* s = LoadedWorld::state();
    // The comparison needs another player to compare with, and both me and s are read below, so
    // all of these have to hold before anything is filled in.
    const bool shown = !isOwn() && me && s && inCasualWorld();
    setShown(ifCasualWorld, shown);
    if (!shown) return;
    const CasualRelation r = casualRelation(me->pointsFromLastRound, player->pointsFromLastRound,
                                            s->minPointFractionToBeAttackable);
    // The same percentage goes into either sentence; attackable alone decides which of the two is
    // used, here and for the text below.
    UiBuild::setPlainText(
        powerDiffText,
        MenuText::get(r.attackable ? "casualexpl_powerdiffless" : "casualexpl_powerdiffmore", {r.percent}));
    UiBuild::setPlainText(canFightText, MenuText::get(r.attackable ? "casualexpl_playerattackable"
                                                                   : "casualexpl_playernotattackable"));
}

void ProfileMenu::showTrophies() {
    // Image i takes count i. With counts {2, 0} the first image is opaque with "2", the second is
    // half transparent with "0", and the third, which has no count, is half transparent with an
    // empty label. The label gets the same colour as its image.
    auto fill = [](const std::vector<engine::Image*>& images, const std::vector<int32_t>& counts) {
        for (size_t i = 0; i < images.size(); ++i) {
            engine::Image* image = images[i];
            if (!image) continue;
            const bool known = i < counts.size();
            const int32_t count = known ? counts[i] : 0;
            engine::Color c = engine::Color::white;
            c.a = count < 1 ? UNREACHED_TROPHY_ALPHA : 1.f;
            image->color = c;
            const auto children = image->gameObject().children();
            if (children.empty()) continue;
            if (auto* label = children.front()->getComponent<SmartText>()) {
                UiBuild::setPlainText(label, known ? std::to_string(count) : "");
                if (label->label()) label->label()->color = c;
            }
        }
    };
    fill(playerTrophies_Asc, player->playerRanks);
    fill(vellmarkTrophies_Asc, player->clanRanks);
}

void ProfileMenu::showCivilisation() {
    // There are two lookups: player->civ is a position in the rules' table, and the id found there
    // is a position in the visuals. If either is out of range or the storage is missing, card
    // stays null and the whole block is hidden instead of showing the last player's civilisation.
    const auto& civs = ConfigManager::tables().civs;
    const UiStorage* u = ui();
    const ConfigManager::Civilization* civ =
        player->civ >= 0 && static_cast<size_t>(player->civ) < civs.size()
            ? &civs[static_cast<size_t>(player->civ)]
            : nullptr;
    const UiStorage::CardInfo* card =
        civ && u && civ->id >= 0 && static_cast<size_t>(civ->id) < u->civVisuals.size()
            ? &u->civVisuals[static_cast<size_t>(civ->id)]
            : nullptr;
    setShown(civBlock, card != nullptr);
    if (!card) return;
    UiBuild::setPlainText(civName, MenuText::get(card->civName));
    if (civName && civName->label()) civName->label()->color = card->iconBackground;
    UiBuild::setPlainText(unitInfoText, CivSelectMenu::getMilitCivText(civ->id));
    UiBuild::setPlainText(ecoInfoText, CivSelectMenu::getEcoCivText(civ->id));
    if (civBackground) civBackground->spriteName = card->backgroundImage;
    if (unitIcon) unitIcon->spriteName = card->unitIcon;
    if (ecoIcon) ecoIcon->spriteName = card->ecoIcon;
    // This is a copy, so only the alpha used here changes and the shared card keeps its colour.
    engine::Color back = card->iconBackground;
    back.a = CIV_ICON_BACKGROUND_ALPHA;
    if (unitBackground) unitBackground->color = back;
    if (ecoBackground) ecoBackground->color = back;
}

void ProfileMenu::showAlliance() {
    const auto clan = PlayerManager::tryGetClan(player->clan);
    // Hiding the element does a second job: onClanElementClicked checks whether it is active to
    // decide if there is an alliance to open.
    setShown(clanElement, clan != nullptr);
    if (!clan) return;
    UiBuild::setPlainText(clanname, clanTitle(*clan));
    UiBuild::setPlainText(clanmembershipstatus,
                          MenuText::get(clan->leader == player->playerId ? "owner" : "member"));
    if (const UiStorage* u = ui()) {
        if (clanBackground) clanBackground->spriteName = spriteAt(u->vellmarkBanners, clan->flagBackground);
        if (clanIcon) clanIcon->spriteName = spriteAt(u->vellmarkIcons, clan->flag);
    }
}

void ProfileMenu::showInvitations() {
    // The old rows go before the checks below, so that another player's profile shows none of
    // them. Each is hidden and detached before destroy, so the list holds only new rows while they
    // are added, whenever destroy takes effect.
    for (InvitationRow& r : invitations) {
        r.row->setActive(false);
        r.row->setParent(nullptr);
        r.row->engine().destroy(r.row);
    }
    invitations.clear();
    LocalMe* me = PlayerManager::findMyself();
    if (!isOwn() || !me || !invitationListParent) return;
    const UiStorage* u = ui();
    for (const std::string& tag : me->invitations) {
        InvitationRow r;
        r.tag = tag;
        r.row = UiBuild::object(*invitationListParent, "Invitation");
        r.banner = UiBuild::image(*r.row, "Banner");
        r.icon = UiBuild::image(*r.row, "Icon");
        r.text = SmartText::build(*r.row, "Text", "");
        r.accept = SmartButton::build(*r.row, "Accept");
        r.decline = SmartButton::build(*r.row, "Decline");
        const auto clan = PlayerManager::tryGetClan(tag);
        // An alliance the world no longer holds is named by its tag alone and cannot be joined.
        const std::string title = clan ? clanTitle(*clan) : "[" + RichTextEscape::escape(tag) + "]";
        UiBuild::setPlainText(r.text,
                              MenuText::get("you_have_been_invited", {INVITED_COLOR + title + "</color>"}));
        // An alliance that isn't found has no banner or icon to show, so its row keeps the empty
        // images.
        if (clan && u) {
            r.banner->spriteName = spriteAt(u->vellmarkBanners, clan->flagBackground);
            r.icon->spriteName = spriteAt(u->vellmarkIcons, clan->flag);
        }
        // The accept button gets a listener only where there is room, so a full or unknown
        // alliance can't be accepted from its row. Declining works in either case.
        const bool room = clan && static_cast<int64_t>(clan->players.size()) < maxClanMembers();
        r.accept->setInteractable(room);
        if (room) r.accept->addOnClickListener([this, tag] { vellmarkInviteAccepted(tag); });
        // The tag is captured by value because the click comes long after this loop and its
        // variables have ended.
        r.decline->addOnClickListener([this, tag] { vellmarkInviteDeclined(tag); });
        invitations.push_back(r);
    }
}

void ProfileMenu::showEquipment() {
    // The slots are emptied before anything can return, so the items of the player shown before
    // don't stay in them.
    for (engine::GameObject* slot : itemParents) Utils::clearChildren(slot, 0);
    const UiStorage* u = ui();
    if (!u) return;
    const auto& series = ConfigManager::tables().itemSeries;
    for (const auto& [seriesId, level] : player->equippedItems) {
        // The series id gives the category and the category gives the slot: a series of category 2
        // goes to itemParents[2], the Shoes slot. The level picks the tile's prefab. An item that
        // fails one of these lookups is skipped, and the others are still shown.
        if (seriesId < 0 || static_cast<size_t>(seriesId) >= series.size()) continue;
        const auto category = static_cast<int64_t>(series[static_cast<size_t>(seriesId)].category);
        if (category < 0 || static_cast<uint64_t>(category) >= itemParents.size()) continue;
        engine::GameObject* slot = itemParents[static_cast<size_t>(category)];
        const std::string prefab = spriteAt(u->inventoryItemPrefabs, level);
        if (!slot || prefab.empty() || !engine().templates().has(prefab)) continue;
        if (auto* tile = InventoryTile::instantiate<InvItem>(*slot, prefab)) {
            // The items are only displayed here, so the tile's button is switched off and a click
            // on it does nothing.
            if (auto* b = tile->gameObject().getComponent<engine::Button>()) b->interactable = false;
            tile->setInfos(seriesId, level, 1);
        }
    }
}

void ProfileMenu::showMorale() {
    UiBuild::setPlainText(moralValue, std::to_string(player->happiness));
    const UiStorage* u = ui();
    // moralColors is read by position: 0 for golden, 1 for neutral, 2 for angry. A missing entry
    // gives white.
    auto colour = [u](size_t i) {
        return u && i < u->moralColors.size() ? u->moralColors[i] : engine::Color::white;
    };
    const bool golden = player->happiness > GOLDEN_MORALE_ABOVE;
    setShown(goldenMoralSmileyEffect, golden);
    if (!moralSmiley || !u) return;
    // Morale of 701 is golden and -1 is angry; 0 and 700 both still get the neutral face.
    if (golden) {
        moralSmiley->spriteName = u->goldenSmiley;
        moralSmiley->color = colour(0);
    } else if (player->happiness < 0) {
        moralSmiley->spriteName = u->angrySmiley;
        moralSmiley->color = colour(2);
    } else {
        moralSmiley->spriteName = u->neutralSmiley;
        moralSmiley->color = colour(1);
    }
}

// ---- building

ProfileMenu* ProfileMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "ProfileMenu");
    // The button handlers below keep m as a plain pointer. Their buttons are children of the
    // object that holds this component.
    auto* m = root->addComponent<ProfileMenu>();
    engine::GameObject& r = *root;

    m->profilePic = UiBuild::image(r, "ProfilePic");
    SmartButton::build(r, "PicLeft")->bindEditorListener([m] { m->swapProfilePicture(true); });
    SmartButton::build(r, "PicRight")->bindEditorListener([m] { m->swapProfilePicture(false); });
    m->username = SmartText::build(r, "Username", "");
    m->points = SmartText::build(r, "Points", "");
    m->rank = SmartText::build(r, "Rank", "");
    m->controlledByVesk = UiBuild::object(r, "ControlledByVesk", false);

    engine::GameObject* stats = UiBuild::object(r, "Statistics");
    m->highestpoints = SmartText::build(*stats, "highestpoints", "");
    m->citycount = SmartText::build(*stats, "citycount", "");
    m->populationsum = SmartText::build(*stats, "populationsum", "");
    m->unitkills = SmartText::build(*stats, "unitkills", "");
    m->citiescaptured = SmartText::build(*stats, "citiescaptured", "");
    m->citiesdestroyed = SmartText::build(*stats, "citiesdestroyed", "");
    m->researchcount = SmartText::build(*stats, "researchcount", "");
    m->hunterharvests = SmartText::build(*stats, "hunterharvests", "");
    m->questssolved = SmartText::build(*stats, "questssolved", "");

    engine::GameObject* trophies = UiBuild::object(r, "Trophies");
    // Image i later shows entry i of playerRanks or clanRanks, so the images have to be added in
    // this order. Three are made for each of the two lists.
    for (int i = 0; i < 3; ++i) {
        for (auto* list : {&m->playerTrophies_Asc, &m->vellmarkTrophies_Asc}) {
            const std::string kind = list == &m->playerTrophies_Asc ? "Player" : "Vellmark";
            engine::Image* image = UiBuild::image(*trophies, kind + "Trophy" + std::to_string(i));
            // The label has to stay the image's first child, because showTrophies looks for the
            // count only there.
            SmartText::build(image->gameObject(), "Count", "");
            list->push_back(image);
        }
    }

    m->civBlock = UiBuild::object(r, "Civilisation");
    engine::GameObject& civ = *m->civBlock;
    m->civBackground = UiBuild::image(civ, "CivBackground");
    m->civName = SmartText::build(civ, "CivName", "");
    m->unitBackground = UiBuild::image(civ, "UnitBackground");
    m->unitIcon = UiBuild::image(m->unitBackground->gameObject(), "UnitIcon");
    SmartButton::build(m->unitBackground->gameObject(), "Info")->bindEditorListener([m] {
        m->showInfo(true);
    });
    m->ecoBackground = UiBuild::image(civ, "EcoBackground");
    m->ecoIcon = UiBuild::image(m->ecoBackground->gameObject(), "EcoIcon");
    SmartButton::build(m->ecoBackground->gameObject(), "Info")->bindEditorListener([m] {
        m->showInfo(false);
    });
    m->raycastInfo = UiBuild::object(r, "RaycastInfo", false);
    SmartButton::build(*m->raycastInfo, "Catcher")->bindEditorListener([m] { m->unshowInfo(); });
    m->bonusInfo1 = UiBuild::object(r, "BonusInfoMilitary", false);
    // The trigger has to be registered on both panels, as showInfo sets it by this name on
    // whichever one it opens.
    m->bonusInfo1->addComponent<engine::Animator>()->addParameter(OverlayMenu::OPEN_TRIGGER,
                                                                  engine::Animator::ParameterType::TRIGGER);
    m->unitInfoText = SmartText::build(*m->bonusInfo1, "Text", "");
    m->bonusInfo2 = UiBuild::object(r, "BonusInfoEconomy", false);
    m->bonusInfo2->addComponent<engine::Animator>()->addParameter(OverlayMenu::OPEN_TRIGGER,
                                                                  engine::Animator::ParameterType::TRIGGER);
    m->ecoInfoText = SmartText::build(*m->bonusInfo2, "Text", "");

    m->clanElement = UiBuild::object(r, "ClanElement", false);
    m->clanBackground = UiBuild::image(*m->clanElement, "ClanBackground");
    m->clanIcon = UiBuild::image(*m->clanElement, "ClanIcon");
    m->clanname = SmartText::build(*m->clanElement, "ClanName", "");
    m->clanmembershipstatus = SmartText::build(*m->clanElement, "MembershipStatus", "");
    SmartButton::build(r, "ClanButton")->bindEditorListener([m] { m->onClanElementClicked(); });

    // The tiles are list elements, shown in a list of their own that nothing selects in.
    engine::GameObject* equipment = UiBuild::object(r, "Equipment");
    SelectableElementFrame::build(*equipment);
    // The order is that of the item categories, because showEquipment uses the category's number
    // as an index into itemParents. A slot moved or added here has to match those numbers.
    for (const char* slot : {"Helmet", "Weapon", "Shoes", "Pants", "Gloves", "Chestplate", "Ring", "Belt"})
        m->itemParents.push_back(UiBuild::object(*equipment, slot));

    m->ifCasualWorld = UiBuild::object(r, "IfCasualWorld", false);
    m->powerDiffText = SmartText::build(*m->ifCasualWorld, "PowerDiff", "");
    m->canFightText = SmartText::build(*m->ifCasualWorld, "CanFight", "");

    m->moralValue = SmartText::build(r, "MoralValue", "");
    m->moralSmiley = UiBuild::image(r, "MoralSmiley");
    m->goldenMoralSmileyEffect = UiBuild::object(r, "GoldenMoralEffect", false);

    m->onlyIfYourself = UiBuild::object(r, "OnlyIfYourself", false);
    m->checkMyInvitationsButton = SmartButton::build(r, "CheckMyInvitations");
    m->checkMyInvitationsButton->bindEditorListener([m] { m->onCheckMyInvitesClicked(); });
    m->myInvitationsNotificationIcon =
        UiBuild::object(m->checkMyInvitationsButton->gameObject(), "Notification", false);
    // The popup is a hidden part of this menu, not a menu of its own. showInvitations fills its
    // list on each redisplay, so opening it only has to show it.
    m->myInvitationsParent = UiBuild::object(r, "MyInvitations", false);
    m->invitationListParent = UiBuild::object(*m->myInvitationsParent, "List");
    SmartButton::build(*m->myInvitationsParent, "Close")->bindEditorListener([m] {
        m->closeInvitationPopup();
    });
    SmartButton::build(*m->myInvitationsParent, "DeclineAll")->bindEditorListener([m] {
        m->clearInvitationsClicked();
    });

    m->inviteButton = SmartButton::build(r, "Invite");
    m->inviteButton->bindEditorListener([m] { m->onInvitePlayerClicked(); });
    m->privateMessageButton = SmartButton::build(r, "PrivateMessage");
    m->privateMessageButton->bindEditorListener([m] { m->onPrivateMessageButtonClicked(); });
    // Blocking and unblocking are two buttons with one handler, told apart by its argument.
    // redisplay shows one of them at a time, and neither on the own profile.
    m->blockButton = SmartButton::build(r, "Block");
    m->blockButton->bindEditorListener([m] { m->blockButtonClicked(false); });
    m->unblockButton = SmartButton::build(r, "Unblock");
    m->unblockButton->bindEditorListener([m] { m->blockButtonClicked(true); });
    // Closing goes through saveAndClose, so this button is also what sends a changed picture.
    SmartButton::build(r, "Close")->bindEditorListener([m] { m->saveAndClose(); });

    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-profile§");
    return m;
}
