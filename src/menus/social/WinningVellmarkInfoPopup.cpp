/*
 * Announces the leading alliance in one of two frames, still winning or already won, and plays a
 * warning sound. Each time it is enabled it starts from a blank state, takes the first of
 * RankingMenu's sorted alliances and chooses the frame: by the rounds left in a normal world, by
 * the rounds held in a casual one. showWinning and showWon switch on their frame, colour the
 * shared borders and fill the texts that do not depend on the kind of world; onEnable adds the
 * rest. The frame stays NONE without a leader or a world state, or when a casual world has no
 * round held yet.
 */
#include "menus/social/WinningVellmarkInfoPopup.h"

#include <algorithm>
#include <cctype>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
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
#include "menus/city/MenuText.h"
#include "menus/social/RankingMenu.h"
#include "menus/social/SocialDisplay.h"
#include "world/model/Clan.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using SocialDisplay::inCasualWorld;
using SocialDisplay::spriteAt;
using SocialDisplay::upper;

void setShown(engine::GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

// Switches the label's own object, so a text can be hidden while the frame around it stays on.
void setShown(SmartText* label, bool shown) {
    if (label) label->gameObject().setActive(shown);
}

}  // namespace

bool WinningVellmarkInfoPopup::isAllowedToOpen() {
    // Without alliances there is no leader to name, so the base class is not even asked.
    if (PlayerManager::getAllClans().empty()) return false;
    return OverlayMenu::isAllowedToOpen();
}

void WinningVellmarkInfoPopup::onEnable() {
    OverlayMenu::onEnable();
    frame = Frame::NONE;
    const auto clans = RankingMenu::sortedClans();
    // Null for an empty ranking; the blocks below then leave the pictures alone and both frames
    // off.
    const std::shared_ptr<Clan> leading = clans.empty() ? nullptr : clans.front();
    const UiStorage* u = G::S ? G::S->uiStorage : nullptr;
    if (leading && u) {
        if (vellmarkBackground)
            vellmarkBackground->spriteName = spriteAt(u->vellmarkBanners, leading->flagBackground);
        if (vellmarkIcon) vellmarkIcon->spriteName = spriteAt(u->vellmarkIcons, leading->flag);
    }
    // The same objects serve every opening, so all are switched off first. Otherwise the frame of
    // an earlier opening could stand beside the new one.
    setShown(worldNotOverObject, false);
    setShown(worldOverObject, false);
    setShown(worldEndsInText, false);
    const float sum = RankingMenu::pointSum();

    const auto* s = LoadedWorld::state();
    if (leading && s) {
        const std::string leader = upper(RichTextEscape::escape(leading->name));
        const int32_t share = RankingMenu::shareOf(leading->rank_points, sum);
        // The last round 100 and the current round 97 leave 3, still winning; at 100 against 100
        // nothing is left and the leader has won.
        const int32_t left = s->lastServerRound - s->current_GLOBAL_Round, held = s->endgameroundshold;
        const auto& rules = ConfigManager::tables();
        const int32_t dur = rules.vellmarkWinDurationinRounds;
        if (!inCasualWorld()) {
            if (left > 0) {
                showWinning(leader);
                UiBuild::setPlainText(text1, MenuText::get("clan-is-winning-warning", {leader, share}));
                UiBuild::setPlainText(worldEndsInText, MenuText::get("world-ends-in", {left}));
                // Only this branch shows the countdown to the end of the world; in a casual world
                // it stays hidden.
                setShown(worldEndsInText, true);
            } else {
                showWon(leader, share);
            }
        } else if (held > dur) {
            // The duration must be exceeded, not just reached: with 10 rounds, 11 held is a win,
            // while 10 held still shows as winning with 0 rounds to go.
            showWon(leader, share);
        } else if (held >= 1) {
            // Rounded before the cast because a float product can fall just short of a whole
            // number: 56.99999 would be cut to 56, rounded it gives 57.
            const auto pct = static_cast<int32_t>(Utils::roundHalfEven(rules.vellmarkWinPercentage * 100.f));
            showWinning(leader);
            UiBuild::setPlainText(
                text1, MenuText::get("winconditiontextcasualvellmarkiswinning", {leader, pct, dur - held}));
        }
    }
    // Stands outside the checks above, so the sound plays on each enabling, even when neither
    // frame is shown.
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->vellmarkIsWinningWarning);
}

void WinningVellmarkInfoPopup::showWinning(const std::string& leader) {
    frame = Frame::WINNING;
    setShown(worldNotOverObject, true);
    // The borders are shared by both frames and showWon tints them, so white has to be set again
    // here. text1 is left to onEnable, because its wording depends on the kind of world.
    if (iconBorder) iconBorder->color = engine::Color::white;
    if (backgroundBorder) backgroundBorder->color = engine::Color::white;
    UiBuild::setPlainText(text3, MenuText::get("clan-is-winning-fight-together-warning", {leader}));
}

void WinningVellmarkInfoPopup::showWon(const std::string& leader, int32_t share) {
    frame = Frame::WON;
    setShown(worldOverObject, true);
    // imageColor marks the won state on the same two borders that showWinning sets to white.
    if (iconBorder) iconBorder->color = imageColor;
    if (backgroundBorder) backgroundBorder->color = imageColor;
    UiBuild::setPlainText(winnerText, MenuText::get("vellmarkhaswon", {leader, share}));
}

WinningVellmarkInfoPopup* WinningVellmarkInfoPopup::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "WinningVellmarkInfoPopup", false);
    auto* p = root->addComponent<WinningVellmarkInfoPopup>();
    engine::GameObject& r = *root;
    p->backgroundBorder = UiBuild::image(r, "BackgroundBorder");
    // The banner sits inside its border and the icon likewise, both outside the two frame objects,
    // so they show in either state.
    p->vellmarkBackground = UiBuild::image(p->backgroundBorder->gameObject(), "Background");
    p->iconBorder = UiBuild::image(r, "IconBorder");
    p->vellmarkIcon = UiBuild::image(p->iconBorder->gameObject(), "Icon");
    p->worldNotOverObject = UiBuild::object(r, "WorldNotOver", false);
    // These three texts are children of the not-over object, so switching that object switches
    // them together; the countdown also has its own switch in onEnable.
    p->text1 = SmartText::build(*p->worldNotOverObject, "Text1", "");
    p->worldEndsInText = SmartText::build(*p->worldNotOverObject, "WorldEndsIn", "");
    p->text3 = SmartText::build(*p->worldNotOverObject, "Text3", "");
    p->worldOverObject = UiBuild::object(r, "WorldOver", false);
    p->winnerText = SmartText::build(*p->worldOverObject, "Winner", "");
    SmartButton::build(r, "Close")->bindEditorListener([p] { p->close(); });
    UiBuild::popUpFrame(r, "§popup-title-winning-alliance§");
    return p;
}
