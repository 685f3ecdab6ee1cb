/*
 * Builds and refreshes a tabbed ranking window with a player list, an alliance list and a
 * win-condition view. Opening it works out the local player's place and starting pages, then hands
 * over to redisplay, which every tab or page change also runs after altering mode or page. The
 * lists are sorted afresh from PlayerManager on each refresh, and the page fields select the slice
 * that becomes rows. Rows carry tap handlers that open the profile or alliance menu on top. build
 * creates the widgets and must run first, since everything else works on the pointers and template
 * names it stores.
 */
#include "menus/social/RankingMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/MenuText.h"
#include "menus/social/PlayerOrVellmarkElement.h"
#include "menus/social/ProfileMenu.h"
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
using SocialDisplay::upper;

using ElementType = PlayerOrVellmarkElement::ElementType;

constexpr const char* PLAYER_ROW = "RankingPlayerElement";
constexpr const char* VELLMARK_ROW = "RankingVellmarkElement";
constexpr const char* SHARE_COLOR = " <color=#FFE43E>";

// Null objects are skipped, so callers can pass widget pointers that were never set.
void setShown(engine::GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

// Null while G::S or its storage is missing; callers test the result before they look up sprites.
const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

// The cast to float keeps whole numbers exact only up to 16,777,216; larger values may lose their
// last digits before rounding.
std::string shortNumber(int64_t value) {
    return Utils::roundValue(static_cast<float>(value), false);
}

// The card of the player's civilisation, or null.
const UiStorage::CardInfo* cardOf(const Player& p) {
    const UiStorage* u = ui();
    const auto& civs = ConfigManager::tables().civs;
    // p.civ is a position in the configured civs, not an id, so it is range-checked here before
    // the entry is read.
    if (!u || p.civ < 0 || static_cast<size_t>(p.civ) >= civs.size()) return nullptr;
    // The entry's id is a second index, this time into civVisuals, and gets its own bounds check.
    // The result points into UiStorage's vector, so the caller doesn't own it and must not keep it
    // past a change of that vector.
    const int32_t id = civs[static_cast<size_t>(p.civ)].id;
    return id >= 0 && static_cast<size_t>(id) < u->civVisuals.size() ? &u->civVisuals[static_cast<size_t>(id)]
                                                                     : nullptr;
}

}  // namespace

// ---- rules

int32_t RankingMenu::calcDiamondsForRank(int32_t place) {
    if (place < 0) return 0;
    // Steps of 100 for places 0 to 4, then steps of 5: place 4 gives 1000 - 400 = 600, place 5
    // gives 525 - 25 = 500, and place 99 gives 525 - 495 = 30.
    if (place < 5) return 1000 - 100 * place;
    if (place < 100) return 525 - 5 * place;
    return 0;
}

int32_t RankingMenu::shareOf(int32_t rankPoints, float pointSum) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sums, before the division.
    if (!(pointSum > 0.f)) return 0;
    // Flooring means the shares need not add up to 100: three alliances with 10 of 30 points each
    // get 33.
    return static_cast<int32_t>(std::floor(static_cast<float>(rankPoints) * 100.f / pointSum));
}

float RankingMenu::pointSum() {
    // Adds up pointsFromLastRound, while the callers of shareOf pass an alliance's rank_points as
    // the part.
    float sum = 0.f;
    for (const auto& p : PlayerManager::getAllAliveHumanPlayers())
        sum += static_cast<float>(p->pointsFromLastRound);
    return sum;
}

std::vector<std::shared_ptr<Clan>> RankingMenu::sortedClans() {
    auto clans = PlayerManager::getAllClans();
    // Sorts a local copy of the vector, so the manager's own order is untouched. A negative
    // CompareTo puts a first; the comparison has to stay a consistent ordering, as std::sort
    // requires.
    std::sort(clans.begin(), clans.end(), [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
    return clans;
}

std::vector<std::shared_ptr<Player>> RankingMenu::sortedPlayers() {
    auto players = PlayerManager::getAllAliveHumanPlayers();
    // The position in this result is the 0-based place used for paging, for the rank label and for
    // the gems on each row.
    std::sort(players.begin(), players.end(),
              [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
    return players;
}

std::string RankingMenu::winConditionText() {
    // Without a loaded state all three counters fall back to 0.
    const auto* s = LoadedWorld::state();
    const int32_t cur = s ? s->current_GLOBAL_Round : 0, last = s ? s->lastServerRound : 0,
                  held = s ? s->endgameroundshold : 0;
    const auto& rules = ConfigManager::tables();
    // Turns the configured fraction into a whole percentage for the texts, so 0.4 becomes 40.
    const auto pct = static_cast<int32_t>(Utils::roundHalfEven(rules.vellmarkWinPercentage * 100.f));
    const int32_t dur = rules.vellmarkWinDurationinRounds;
    const auto clans = sortedClans();
    const std::shared_ptr<Clan> leading = clans.empty() ? nullptr : clans.front();
    const std::string leader = leading ? upper(RichTextEscape::escape(leading->name)) : "";
    const bool casual = inCasualWorld();
    std::string text;
    // The order of these branches matters, since each one relies on the earlier ones having
    // failed. This one covers a casual world before lastServerRound and joins two texts, the start
    // round and the rule that will apply.
    if (casual && cur < last) {
        text = MenuText::get("winconditiontextcasualnotstarted", {last}) + "\n" +
               MenuText::get("winconditiontextcasualstarted", {pct, dur});
    } else if (casual && held < 1) {
        // From lastServerRound on, with no round held yet, only the rule itself is shown.
        text = MenuText::get("winconditiontextcasualstarted", {pct, dur});
    } else if (casual && held < dur) {
        // Shows the rounds still to be held: with dur 5 and held 2 the text gets 3. With no
        // alliance loaded the text stays empty and only the addendum is returned.
        if (leading)
            text = MenuText::get("winconditiontextcasualvellmarkiswinning", {leader, pct, dur - held});
    } else if (casual || last - cur <= 0) {
        // Reached in a casual world once held has reached dur, and in other worlds once no rounds
        // are left. The leader's share is computed against the sum of all living human players'
        // points.
        if (leading)
            text = MenuText::get("vellmarkhaswon", {leader, shareOf(leading->rank_points, pointSum())});
    } else {
        // Only non-casual worlds with rounds left get here, so the number passed is at least 1.
        text = MenuText::get("winconditiontexttryhard", {last - cur});
    }
    return text + MenuText::get("winconditionrewardsadendum");
}

// ---- the menu

void RankingMenu::onFreshOpen() {
    OverlayMenu::onFreshOpen();
    LocalMe* me = PlayerManager::findMyself();
    // Stored once per opening; redisplay reuses it for the reward, so the reward doesn't follow
    // rank changes while the menu stays open.
    myRank = me ? me->getRankPlace_EXPENSIVE() : -1;
    // Opens the list on the page that holds my own row: place 73 with 50 rows a page gives page 1.
    // Without a local player, -1 / 50 truncates to 0, so the first page is shown.
    currentPagePlayer = myRank / pagelength;
    const auto clan = me ? PlayerManager::getMyClan() : nullptr;
    currentPageVellmark = clan ? clan->getRankPlace_EXPENSIVE() / pagelength : 0;
    redisplay();
}

void RankingMenu::switchMode(int32_t newMode) {
    // Tapping the tab already open does nothing, so its page and scroll position are kept.
    if (newMode == mode) return;
    mode = newMode;
    redisplay();
    scrollToTop();
}

void RankingMenu::moveList(bool down) {
    // A reference, so the step below changes the stored page; each list keeps its own. There is no
    // clamping here: the range rests on showPage hiding the buttons.
    int32_t& page = mode == PLAYERS ? currentPagePlayer : currentPageVellmark;
    page += down ? 1 : -1;
    redisplay();
    scrollToTop();
}

void RankingMenu::scrollToTop() {
    if (listScrollRect) listScrollRect->setVerticalNormalizedPosition(1.f);
}

void RankingMenu::clearList() {
    if (!listParent) return;
    for (engine::GameObject* row : listParent->children()) {
        // Rows are hidden and detached before being destroyed, so the list no longer holds them
        // when new ones are added, whenever the destruction takes effect.
        row->setActive(false);
        row->setParent(nullptr);
        row->engine().destroy(row);
    }
}

void RankingMenu::redisplay() {
    setShown(selectIndicatorPlayer, mode == PLAYERS);
    setShown(selectIndicatorVellmark, mode == VELLMARKS);
    setShown(selectIndicatorWincon, mode == WINCONDITION);

    // Sorted once here and passed on, so that the win-condition labels or the alliance rows share
    // one order.
    const auto clans = sortedClans();
    UiBuild::setPlainText(currentRewardValue, std::to_string(calcDiamondsForRank(myRank)));
    const float sum = pointSum();

    // This mode hides the list window and returns early; the old rows stay in place until a list
    // mode calls clearList.
    if (mode == WINCONDITION) {
        setShown(winconditionWindow, true);
        for (engine::GameObject* o : {vellmarkDetailsParent, playerDetailsParent, someRankingWindow})
            setShown(o, false);
        SmartText* labels[] = {currentFirstVellmarkTag, currentSecondVellmarkTag, currentThirdVellmarkTag};
        // All three labels are written even with fewer alliances, so a label without an alliance
        // is emptied and doesn't keep its earlier text.
        for (size_t i = 0; i < 3; ++i) {
            std::string text;
            if (i < clans.size())
                text = RichTextEscape::escape(clans[i]->tag) + SHARE_COLOR + "(" +
                       std::to_string(shareOf(clans[i]->rank_points, sum)) + "%)";
            UiBuild::setPlainText(labels[i], text);
        }
        return;
    }

    setShown(winconditionWindow, false);
    setShown(someRankingWindow, true);
    if (infoButtonCasual) infoButtonCasual->gameObject().setActive(inCasualWorld());
    clearList();
    UiBuild::setPlainText(winconditionValueTextLA, winConditionText());

    LocalMe* me = PlayerManager::findMyself();
    const auto myClan = me ? PlayerManager::getMyClan() : nullptr;
    // The alliance panel appears only for a member of an alliance; showVellmarks fills it under
    // the same condition.
    setShown(vellmarkDetailsParent, mode == VELLMARKS && myClan);
    setShown(selectIndicatorPlayer, mode == PLAYERS);
    setShown(playerDetailsParent, mode == PLAYERS);
    if (mode == VELLMARKS)
        showVellmarks(clans, sum);
    else
        showPlayers();
}

void RankingMenu::showPage(int32_t page, size_t count) {
    // Pages count from 0 inside and from 1 on screen.
    UiBuild::setPlainText(currentPageText, std::to_string(page + 1));
    // Hiding the button on the first page is what keeps moveList from taking the page below 0.
    if (previousPageButton) previousPageButton->gameObject().setActive(page > 0);
    if (nextPageButton)
        nextPageButton->gameObject().setActive(static_cast<int64_t>(page) <
                                               static_cast<int64_t>(count) / pagelength);
}

void RankingMenu::showVellmarks(const std::vector<std::shared_ptr<Clan>>& clans, float sum) {
    const int32_t page = currentPageVellmark;
    showPage(page, clans.size());
    const UiStorage* u = ui();
    LocalMe* me = PlayerManager::findMyself();
    const auto mine = me ? PlayerManager::getMyClan() : nullptr;
    if (mine) {
        UiBuild::setPlainText(vellmarkPointsText, shortNumber(mine->rank_points));
        // Looks up my alliance by tag in the same sorted list the rows come from, so the panel's
        // rank matches the row's place. An alliance that isn't in the list shows a dash.
        const auto at =
            std::find_if(clans.begin(), clans.end(), [&](const auto& c) { return c->tag == mine->tag; });
        UiBuild::setPlainText(vellmarkRankText,
                              at == clans.end() ? "-" : std::to_string(at - clans.begin() + 1));
        // The rows below count members in the same way, as players.size() + 1; change both
        // together.
        UiBuild::setPlainText(vellmarkMemberText, std::to_string(mine->players.size() + 1));
        if (u && vellmarkLogoIcon) vellmarkLogoIcon->spriteName = spriteAt(u->vellmarkIcons, mine->flag);
        if (u && vellmarkLogoBackground)
            vellmarkLogoBackground->spriteName = spriteAt(u->vellmarkBanners, mine->flagBackground);
    }
    // A negative page would wrap to a huge index in the cast to size_t, so it stops here.
    if (!listParent || page < 0) return;
    const auto first = static_cast<size_t>(page) * static_cast<size_t>(pagelength);
    // With 120 alliances, page 2 runs from 100 to 120. If the page lies past the end, end is
    // smaller than first and the loop makes no rows.
    const size_t end = std::min(clans.size(), first + static_cast<size_t>(pagelength));
    const std::string maxMembers = std::to_string(ConfigManager::tables().maxClanMembers);
    for (size_t i = first; i < end; ++i) {
        const Clan& c = *clans[i];
        engine::GameObject* o = engine().instantiate(vellmarkElementPrefab, listParent);
        auto* row = o ? o->getComponent<PlayerOrVellmarkElement>() : nullptr;
        if (!row) continue;
        // The tap handler runs later, so it captures a copy of the tag, not a reference to the
        // clan, and openClan looks the alliance up by it.
        const std::string tag = c.tag;
        row->setOnTapped([tag] {
            if (InGameSocial::S && InGameSocial::S->vellmarksMenu)
                InGameSocial::S->vellmarksMenu->openClan(tag, true);
        });
        // Name and tag are escaped so that markup in them isn't interpreted. The place passed is
        // the index in the whole list, so the first row of page 1 gets 50, not 0.
        row->setInfo(ElementType::RANKING_VELLMARK,
                     RichTextEscape::escape(c.name) + " [" + RichTextEscape::escape(c.tag) + "]",
                     shortNumber(c.rank_points) + " (" + std::to_string(shareOf(c.rank_points, sum)) + "%)",
                     u ? spriteAt(u->vellmarkIcons, c.flag) : "",
                     std::to_string(c.players.size() + 1) + " / " + maxMembers,
                     u ? spriteAt(u->vellmarkBanners, c.flagBackground) : "", "", static_cast<int32_t>(i),
                     nullptr, 0, 0);
        // Marks my own alliance's row by swapping the sprite on the row's first child; this relies
        // on the template having its background image there.
        if (mine && c.tag == mine->tag) {
            const auto children = o->children();
            if (!children.empty())
                if (auto* image = children.front()->getComponent<engine::Image>())
                    image->spriteName = brighterBackgroundForElement;
        }
    }
}

void RankingMenu::showPlayers() {
    const int32_t page = currentPagePlayer;
    const auto players = sortedPlayers();
    showPage(page, players.size());
    const UiStorage* u = ui();
    if (LocalMe* me = PlayerManager::findMyself()) {
        UiBuild::setPlainText(playerPointsText, shortNumber(me->rank_points));
        // Matched by id, and the place is counted in the same order as the rows, starting from 1.
        const auto at = std::find_if(players.begin(), players.end(),
                                     [&](const auto& p) { return p->playerId == me->playerId; });
        UiBuild::setPlainText(playerRankText,
                              at == players.end() ? "-" : std::to_string(at - players.begin() + 1));
        if (u && playerProfilePicture)
            playerProfilePicture->spriteName = spriteAt(u->playerProfilePictureSprites, me->profilepic);
    }
    // Same slicing as in showVellmarks: negative pages stop here and pages past the end give no
    // rows.
    if (!listParent || page < 0) return;
    const auto first = static_cast<size_t>(page) * static_cast<size_t>(pagelength);
    const size_t end = std::min(players.size(), first + static_cast<size_t>(pagelength));
    const int64_t myId = PlayerManager::myPlayerId();
    for (size_t i = first; i < end; ++i) {
        const Player& p = *players[i];
        engine::GameObject* o = engine().instantiate(playerElementPrefab, listParent);
        auto* row = o ? o->getComponent<PlayerOrVellmarkElement>() : nullptr;
        if (!row) continue;
        // Captured by value, so the handler doesn't depend on the Player still being loaded when
        // the row is tapped.
        const int64_t id = p.playerId;
        row->setOnTapped([id] {
            if (InGameSocial::S && InGameSocial::S->profileMenu)
                InGameSocial::S->profileMenu->openPlayer(id, true);
        });
        std::string name = RichTextEscape::escape(p.username);
        if (p.clan) name += " [" + RichTextEscape::escape(*p.clan) + "]";
        // Again the index in the whole list. It also sets the row's gems, so the row at place 50
        // shows 525 - 250 = 275.
        const auto place = static_cast<int32_t>(i);
        row->setInfo(ElementType::RANKING_PLAYER, name, shortNumber(p.pointsFromLastRound),
                     u ? spriteAt(u->playerProfilePictureSprites, p.profilepic) : "", "", "", "", place,
                     cardOf(p), 0, calcDiamondsForRank(place));
        if (id == myId && row->background) row->background->spriteName = brighterBackgroundForElement;
    }
}

RankingMenu* RankingMenu::build(engine::GameObject& parent) {
    // The two names registered here are the ones stored as prefabs below; instantiate finds the
    // row templates through them.
    PlayerOrVellmarkElement::registerTemplate(parent.engine(), PLAYER_ROW);
    PlayerOrVellmarkElement::registerTemplate(parent.engine(), VELLMARK_ROW);
    engine::GameObject* root = UiBuild::object(parent, "RankingMenu");
    auto* m = root->addComponent<RankingMenu>();
    engine::GameObject& r = *root;
    m->playerElementPrefab = PLAYER_ROW;
    m->vellmarkElementPrefab = VELLMARK_ROW;
    m->brighterBackgroundForElement = "ranking/brighterBackground";

    engine::GameObject* tabs = UiBuild::object(r, "Tabs");
    // The order must match PLAYERS, VELLMARKS and WINCONDITION (0, 1, 2), because the loop index
    // is passed to switchMode as the mode. The indicators array follows the same order.
    const char* names[] = {"Players", "Vellmarks", "Wincondition"};
    // Addresses of the menu's fields, so the loop can store each created indicator in its member.
    engine::GameObject** indicators[] = {&m->selectIndicatorPlayer, &m->selectIndicatorVellmark,
                                         &m->selectIndicatorWincon};
    for (int32_t i = 0; i < 3; ++i) {
        SmartButton* tab = SmartButton::build(*tabs, names[i]);
        // The listeners hold the bare menu pointer; the buttons sit under the same root object as
        // the menu component.
        tab->bindEditorListener([m, i] { m->switchMode(i); });
        *indicators[i] = UiBuild::object(tab->gameObject(), "SelectIndicator", false);
    }
    m->currentRewardValue = SmartText::build(r, "RewardValue", "");

    m->someRankingWindow = UiBuild::object(r, "RankingWindow");
    engine::GameObject& list = *m->someRankingWindow;
    m->winconditionValueTextLA = SmartText::build(list, "WinconditionLine", "");
    m->infoButtonCasual = SmartButton::build(list, "InfoCasual");
    m->playerDetailsParent = UiBuild::object(list, "PlayerDetails");
    m->playerProfilePicture =
        UiBuild::object(*m->playerDetailsParent, "Picture")->addComponent<engine::Image>();
    m->playerPointsText = SmartText::build(*m->playerDetailsParent, "Points", "");
    m->playerRankText = SmartText::build(*m->playerDetailsParent, "Rank", "");
    // Starts hidden, as does the win-condition window; redisplay decides later what is shown.
    m->vellmarkDetailsParent = UiBuild::object(list, "VellmarkDetails", false);
    m->vellmarkLogoBackground =
        UiBuild::object(*m->vellmarkDetailsParent, "LogoBackground")->addComponent<engine::Image>();
    m->vellmarkLogoIcon =
        UiBuild::object(*m->vellmarkDetailsParent, "LogoIcon")->addComponent<engine::Image>();
    m->vellmarkPointsText = SmartText::build(*m->vellmarkDetailsParent, "Points", "");
    m->vellmarkRankText = SmartText::build(*m->vellmarkDetailsParent, "Rank", "");
    m->vellmarkMemberText = SmartText::build(*m->vellmarkDetailsParent, "Members", "");
    engine::GameObject* scroll = UiBuild::object(list, "Scroll");
    m->listScrollRect = scroll->addComponent<engine::ScrollRect>();
    m->listParent = UiBuild::object(*scroll, "List");
    m->previousPageButton = SmartButton::build(list, "PreviousPage");
    m->previousPageButton->bindEditorListener([m] { m->moveList(false); });
    m->nextPageButton = SmartButton::build(list, "NextPage");
    m->nextPageButton->bindEditorListener([m] { m->moveList(true); });
    m->currentPageText = SmartText::build(list, "Page", "");

    m->winconditionWindow = UiBuild::object(r, "WinconditionWindow", false);
    m->currentFirstVellmarkTag = SmartText::build(*m->winconditionWindow, "First", "");
    m->currentSecondVellmarkTag = SmartText::build(*m->winconditionWindow, "Second", "");
    m->currentThirdVellmarkTag = SmartText::build(*m->winconditionWindow, "Third", "");
    SmartButton::build(r, "Close")->bindEditorListener([m] { m->close(); });
    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-rankings§");
    return m;
}
