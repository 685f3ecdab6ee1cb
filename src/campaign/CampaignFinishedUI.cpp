/*
 * Shows how a level ended and leads the player back to the menu. showLevelOutcome fills the whole
 * screen from one round and keeps a copy in lastRound, which the star sounds and the close button
 * read later. Lit stars come from the round's earnedStars, while the check marks are worked out
 * here by gotStar, condition by condition. closeCampaignView leaves the view, brings the menu back
 * and then opens the flag packs of the kept round, if it has any. build creates the objects once
 * and leaves the screen inactive until an outcome is shown.
 */
#include "campaign/CampaignFinishedUI.h"

#include "account/G.h"
#include "campaign/CS.h"
#include "campaign/CampaignMenu.h"
#include "campaign/FlagPackCampaignOpeningWindow.h"
#include "campaign/LevelObject.h"
#include "campaign/RewardItem.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"

using engine::GameObject;

namespace {

// Takes a pointer to a SoundStorage member, so callers can name a sound without checking that the
// storage exists; with a manager or storage absent nothing is played.
void play(SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

void setActive(GameObject* o, bool active) {
    if (o) o->setActive(active);
}

// Null when there is no campaign scene or view; callers must cope with that.
const ConfigManager::CampaignLevel* currentLevel() {
    return CS::S && CS::S->campaignView ? CS::S->campaignView->getCampaignLevel() : nullptr;
}

}  // namespace

// Stars 1 and 2 are independent of each other. With maxTurnsForStar 10, a win in round 10 with two
// units lost gives true, false, true; a win in round 11 without losses gives true, true, false. A
// null level fails only star 2.
bool CampaignFinishedUI::gotStar(int32_t star, const CampaignView::CampaignRound& round,
                                 const ConfigManager::CampaignLevel* level) {
    const bool won = round.fightStatus == CampaignView::CampaignFightStatus::WON;
    switch (star) {
        case 0:
            return won;
        case 1:
            return won && round.ownUnitsDied == 0;
        case 2:
            return won && level && round.round <= level->maxTurnsForStar;
        default:
            return false;
    }
}

void CampaignFinishedUI::showLevelOutcome(const CampaignView::CampaignRound& round) {
    lastRound = round;
    // Done before the loot is looked at, so entries of an earlier outcome are gone even when this
    // round brings none.
    if (lootListParent) Utils::clearChildren(lootListParent, 0);
    const bool won = round.fightStatus == CampaignView::CampaignFightStatus::WON;
    play(won ? &SoundStorage::campaignSoundWin : &SoundStorage::campaignSoundLoss);
    setActive(victoryBanner, won);
    // Tests its own status instead of negating won: a status that is neither WON nor LOST leaves
    // both banners hidden.
    setActive(loseBanner, round.fightStatus == CampaignView::CampaignFightStatus::LOST);
    const ConfigManager::CampaignLevel* level = currentLevel();
    const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
    const std::string turns = std::to_string(level ? level->maxTurnsForStar : 0);
    UiBuild::setPlainText(wonWithinTurnsText,
                          lang ? lang->getText("winwithinlessthanturns", {turns}) : "winwithinlessthanturns");
    // Lights the stars from the left by count: earnedStars 2 lights indices 0 and 1, whichever
    // conditions were met. The marks below tell which ones those were.
    for (size_t i = 0; i < stars.size(); ++i)
        setActive(stars[i], static_cast<int32_t>(i) < round.earnedStars);
    const UiStorage* storage = G::S ? G::S->uiStorage : nullptr;
    for (size_t i = 0; i < checksOrCrosses.size(); ++i)
        if (checksOrCrosses[i] && storage)
            checksOrCrosses[i]->spriteName =
                gotStar(static_cast<int32_t>(i), round, level) ? storage->checkmark : storage->redcross;
    const bool loot = round.earnedLoot.has_value();
    setActive(gotLootParent, loot);
    setActive(noLootParent, !loot);
    CampaignMenu* menu = CS::S ? CS::S->campaignMenu : nullptr;
    // The entry template belongs to the menu, so without a menu the list stays empty. The
    // predicate accepts every index because all loot listed here has been earned; the menu passes
    // one that depends on the stars.
    if (loot && lootListParent && menu)
        RewardItem::fillList(*lootListParent, menu->rewardPrefab, *round.earnedLoot,
                             [](size_t) { return true; });
    gameObject().setActive(true);
}

void CampaignFinishedUI::playStarSound(int32_t star) {
    // star counts from 0, so with earnedStars 2 the calls for 0 and 1 play the star sound and the
    // call for 2 the other one. Before any outcome has been shown no star counts as earned.
    const bool earned = lastRound && star < lastRound->earnedStars;
    play(earned ? &SoundStorage::campaignSoundStar : &SoundStorage::campaignSoundNoStar);
}

void CampaignFinishedUI::closeCampaignView() {
    gameObject().setActive(false);
    CS* cs = CS::S;
    CampaignView* view = cs ? cs->campaignView : nullptr;
    // Read before leaveView, so the value does not depend on what leaving does to the view; -1
    // stands for no view.
    const int32_t levelId = view ? view->getLevelId() : -1;
    if (view) view->leaveView();
    if (cs && cs->fullScreenMenuParent) cs->fullScreenMenuParent->setActive(true);
    if (cs && cs->campaignMenu) cs->campaignMenu->gameObject().setActive(true);
    // Comes after the menu is active again, so the opening window follows the return to the menu.
    // The last argument is true only for level 0.
    if (lastRound && lastRound->openedFlagPacks && !lastRound->openedFlagPacks->empty() && cs &&
        cs->flagPackOpeningWindow)
        cs->flagPackOpeningWindow->openFlagChests(
            FlagPackCampaignOpeningWindow::chestsOf(*lastRound->openedFlagPacks), levelId == 0);
}

CampaignFinishedUI* CampaignFinishedUI::build(GameObject& root) {
    namespace at = UiBuild::anchor;
    namespace look = UiBuild::look;
    auto* ui = root.addComponent<CampaignFinishedUI>();
    GameObject* panel = UiBuild::object(root, "Outcome");
    UiBuild::place(*panel, at::CENTER, {0.f, 0.f}, {640.f, 560.f});
    UiBuild::backing(*panel, look::TITLE);
    ui->victoryBanner = &UiBuild::image(*panel, "VictoryBanner")->gameObject();
    ui->loseBanner = &UiBuild::image(*panel, "LoseBanner")->gameObject();
    for (GameObject* banner : {ui->victoryBanner, ui->loseBanner}) {
        UiBuild::place(*banner, at::TOP, {0.f, -look::MARGIN}, {400.f, 72.f});
        // The sprite name is built from the object's name, such as "campaign/VictoryBanner";
        // renaming the object changes the picture it asks for.
        banner->getComponent<engine::Image>()->spriteName = "campaign/" + banner->name();
    }
    for (int32_t k = 0; k < STARS; ++k) {
        GameObject* star = &UiBuild::image(*panel, "Star" + std::to_string(k))->gameObject();
        // k - 1 centres the row: the three stars sit at x = -88, 0 and 88.
        UiBuild::place(*star, at::TOP, {static_cast<float>(k - 1) * 88.f, -96.f}, {72.f, 72.f});
        star->getComponent<engine::Image>()->spriteName = "campaign/star";
        ui->stars.push_back(star);
    }
    GameObject* conditions = UiBuild::object(*panel, "Conditions");
    UiBuild::place(*conditions, at::TOP, {0.f, -180.f}, {560.f, 40.f});
    for (int32_t k = 0; k < STARS; ++k) {
        engine::Image* mark = UiBuild::image(*conditions, "Condition" + std::to_string(k));
        UiBuild::place(mark->gameObject(), at::LEFT, {static_cast<float>(k) * 48.f, 0.f}, {40.f, 40.f});
        ui->checksOrCrosses.push_back(mark);
    }
    ui->wonWithinTurnsText = SmartText::build(*conditions, "WonWithinTurns", "");
    UiBuild::place(ui->wonWithinTurnsText->gameObject(), at::RIGHT, {0.f, 0.f}, {400.f, 40.f});
    ui->gotLootParent = UiBuild::object(*panel, "GotLoot");
    UiBuild::place(*ui->gotLootParent, at::TOP, {0.f, -232.f}, {320.f, 240.f});
    ui->lootListParent = UiBuild::object(*ui->gotLootParent, "LootList");
    UiBuild::fill(*ui->lootListParent);
    ui->noLootParent = &UiBuild::image(*panel, "NoLoot")->gameObject();
    // Shares its top offset with gotLootParent, which works because showLevelOutcome activates
    // just one of the two.
    UiBuild::place(*ui->noLootParent, at::TOP, {0.f, -232.f}, {240.f, 120.f});
    ui->noLootParent->getComponent<engine::Image>()->spriteName = "campaign/noloot";
    SmartButton* close = SmartButton::build(*panel, "Close");
    close->bindEditorListener([ui] { ui->closeCampaignView(); });
    UiBuild::place(close->gameObject(), at::BOTTOM, {0.f, look::MARGIN}, {200.f, look::BUTTON});
    SmartText* label = SmartText::build(close->gameObject(), "Label", "§ok§");
    UiBuild::fill(label->gameObject());
    UiBuild::finishLook(root);
    root.setActive(false);
    return ui;
}
