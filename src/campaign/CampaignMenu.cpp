/*
 * Lets the player pick a campaign level from sliding pages, shows its stars and rewards, and
 * starts it. Enabling the menu builds or refreshes the level buttons and selects the furthest
 * level open to the player; a change of selection then refills the loot window, and the rules
 * window leads on to startLevel. Stars come from the account's campaignProgress and level data
 * from the config tables, both indexed by level id and both read afresh at each query, so nothing
 * here caches progress. switchMap only sets a target position, and update moves the page row
 * towards it frame by frame. build wires the buttons and leaves the menu inactive, because
 * onEnable does the filling.
 */
#include "campaign/CampaignMenu.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignView.h"
#include "campaign/LevelObject.h"
#include "campaign/RewardItem.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "world/rules/ConfigManager.h"

using engine::GameObject;

namespace {

namespace at = UiBuild::anchor;
namespace look = UiBuild::look;

// The menu's layout, in canvas units at 1280 x 720.
constexpr engine::Vector2 PAGE{800.f, 520.f};
// Five columns need 5 x 140 = 700 of the page's 800 units and three rows 3 x 150 = 450 of its 520;
// makeLevelButtons spreads the rest as gaps. Larger buttons or more per line must still leave both
// remainders positive.
constexpr engine::Vector2 LEVEL_BUTTON{140.f, 150.f};
constexpr int32_t LEVELS_PER_LINE = 5;
constexpr engine::Vector2 LOOT_WINDOW{344.f, 520.f};
constexpr engine::Vector2 RULES_WINDOW{560.f, 440.f};

// Wraps the text in an exception for the task manager's reporting but throws nothing, so the menu
// carries on after a report.
void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("campaign menu: " + what));
}

void play(SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

// Null while there is no account data. The pointer leads into the account's own vector, so use it
// at once and do not keep it.
const std::vector<int32_t>* progress() {
    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    return me && me->globalMe ? &me->globalMe->campaignProgress : nullptr;
}

// The id is the index in the config list. Null for a missing table as well as for an id outside
// it, including negative ones, which the check catches before the cast to size_t would turn them
// into huge indices.
const ConfigManager::CampaignLevel* levelOf(int32_t id) {
    const auto& levels = ConfigManager::tables().campaignLevels;
    if (!levels || id < 0 || static_cast<size_t>(id) >= levels->size()) return nullptr;
    return &(*levels)[static_cast<size_t>(id)];
}

std::string starsOfThree(int32_t stars) {
    return std::to_string(stars) + " / 3";
}

void setActive(GameObject* o, bool active) {
    if (o) o->setActive(active);
}

}  // namespace

// ---- queries

int32_t CampaignMenu::getCampaignLevelStars(int32_t levelId) {
    const std::vector<int32_t>* stars = progress();
    // A record shorter than the level list has no stars in the levels it leaves out.
    if (!stars || levelId < 0 || static_cast<size_t>(levelId) >= stars->size()) return 0;
    return (*stars)[static_cast<size_t>(levelId)];
}

// Adds up the whole record, not only the levels in the config list.
int32_t CampaignMenu::totalStars() {
    const std::vector<int32_t>* stars = progress();
    return stars ? std::accumulate(stars->begin(), stars->end(), 0) : 0;
}

int32_t CampaignMenu::levelCount() {
    const auto& levels = ConfigManager::tables().campaignLevels;
    return levels ? static_cast<int32_t>(levels->size()) : 0;
}

// Level 0 is open even without config or progress. Any other needs a star in the level just before
// it and enough stars overall: with minTotalStars 10, one star in the previous level and 9 in
// total keep it locked, and a tenth star from any level opens it.
bool CampaignMenu::isCampaignLevelUnlocked(int32_t levelId) {
    if (levelId == 0) return true;
    const ConfigManager::CampaignLevel* level = levelOf(levelId);
    if (!level) return false;
    return getCampaignLevelStars(levelId - 1) >= 1 && totalStars() >= level->minTotalStars;
}

// ---- shown and hidden

void CampaignMenu::onEnable() {
    // Comes first, since the refresh and the selection below work on levelSelectors. The
    // subscription in turn precedes selectThis, so the selection made here can already reach
    // onSelectedLevelChange.
    makeLevelButtons();
    selectionChanged.reset();
    if (levelFrame)
        selectionChanged = levelFrame->onSelectionChange.subscribe([this] { onSelectedLevelChange(); });
    for (LevelObject* o : levelSelectors) o->refresh();
    // The furthest level reachable without a gap.
    int32_t furthest = 0;
    while (furthest < levelCount() - 1 && isCampaignLevelUnlocked(furthest + 1)) ++furthest;
    if (levelFrame && static_cast<size_t>(furthest) < levelSelectors.size())
        levelFrame->selectThis(levelSelectors[static_cast<size_t>(furthest)]);
    // Three stars can be earned per level: 14 stars over 20 levels read "14 / 60".
    UiBuild::setPlainText(totalStarsText,
                          std::to_string(totalStars()) + " / " + std::to_string(levelCount() * 3));
    showPageButtons();
    // Makes the present position the target, so update has nothing to move until switchMap sets
    // another one.
    if (mapsGridTransform) {
        const engine::Vector2 p = mapsGridTransform->anchoredPosition;
        targetLocalPosition = {p.x, p.y, 0.f};
    }
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->startCampaignMusic();
}

void CampaignMenu::onDisable() {
    // Drops the subscription while the menu is hidden; onEnable makes a new one.
    selectionChanged.reset();
}

void CampaignMenu::makeLevelButtons() {
    const int32_t count = levelCount();
    // The buttons are kept from one opening to the next and rebuilt only when the number of levels
    // differs. A change in a level's data alone does not rebuild them; onEnable's refresh has to
    // pick that up.
    if (!pagesParent || static_cast<int32_t>(levelSelectors.size()) == count) return;
    // Clears the selection before its button is destroyed, so the frame is not left with a
    // selected element that no longer exists.
    if (levelFrame) levelFrame->unselectAll();
    for (GameObject* page : pagesParent->children()) engine().destroy(page);
    levelSelectors.clear();
    // Rounds up, so a remainder gets a page of its own: one level more than fits on a page makes
    // two pages.
    const int32_t pages = (count + LEVELS_PER_PAGE - 1) / LEVELS_PER_PAGE;
    for (int32_t p = 0; p < pages; ++p) {
        GameObject* page = UiBuild::object(*pagesParent, "Page" + std::to_string(p));
        UiBuild::place(*page, at::LEFT, {static_cast<float>(p) * PAGE.x, 0.f}, PAGE);
        for (int32_t k = 0; k < LEVELS_PER_PAGE && p * LEVELS_PER_PAGE + k < count; ++k) {
            LevelObject* level = LevelObject::build(*page, p * LEVELS_PER_PAGE + k);
            // Equal gaps between the buttons and at both edges: (800 - 700) / 6 is about 16.7
            // across and (520 - 450) / 4 = 17.5 down. Button k = 7 falls in column 2 of row 1, at
            // x = 16.7 + 2 x 156.7, about 330, and y = -17.5 - 167.5 = -185; y is negative because
            // it runs down from the top left corner.
            const float gapX = (PAGE.x - LEVELS_PER_LINE * LEVEL_BUTTON.x) / (LEVELS_PER_LINE + 1);
            const float gapY = (PAGE.y - 3 * LEVEL_BUTTON.y) / 4;
            UiBuild::place(level->gameObject(), at::TOP_LEFT,
                           {gapX + static_cast<float>(k % LEVELS_PER_LINE) * (LEVEL_BUTTON.x + gapX),
                            -gapY - static_cast<float>(k / LEVELS_PER_LINE) * (LEVEL_BUTTON.y + gapY)},
                           LEVEL_BUTTON);
            // Appended in id order, so the index in levelSelectors equals the level id; onEnable
            // relies on this when it selects the furthest level.
            levelSelectors.push_back(level);
        }
    }
    // Wide enough for all pages side by side, and never narrower than one page even when there are
    // no levels.
    mapsGridTransform->sizeDelta = {static_cast<float>(std::max(pages, 1)) * PAGE.x, PAGE.y};
    UiBuild::finishLook(*pagesParent);
}

// ---- pages

float CampaignMenu::pageWidth() const {
    // Measured on the first page itself rather than taken from PAGE; 0 while no page has been
    // built.
    if (!mapsGridTransform || mapsGridTransform->gameObject().childCount() == 0) return 0.f;
    auto* first = mapsGridTransform->gameObject().child(0)->getComponent<engine::RectTransform>();
    return first ? first->rect().width : 0.f;
}

void CampaignMenu::showPageButtons() {
    // Hiding the buttons at the two ends is what keeps currentMap in range, since switchMap adds
    // or subtracts without a check. Call this after each change of currentMap or of the level
    // count.
    if (swapToPreviousMapButton) swapToPreviousMapButton->gameObject().setActive(currentMap > 0);
    // Every page that holds a level, a last part-filled one too.
    const int32_t pages = (levelCount() + LEVELS_PER_PAGE - 1) / LEVELS_PER_PAGE;
    if (swapToNextMapButton) swapToNextMapButton->gameObject().setActive(currentMap < pages - 1);
}

void CampaignMenu::switchMap(bool toLeft) {
    currentMap += toLeft ? -1 : 1;
    play(&SoundStorage::campaignWoosh);
    // The row's anchor lies one page to the left, hence 1 - currentMap: with a width of 800, page
    // 0 rests at x = 800, page 1 at 0 and page 2 at -800.
    targetLocalPosition = {pageWidth() * static_cast<float>(1 - currentMap), 0.f, 0.f};
    showPageButtons();
}

void CampaignMenu::update(float dt) {
    if (!mapsGridTransform) return;
    // A reference, so the assignment at the end moves the row itself.
    engine::Vector2& p = mapsGridTransform->anchoredPosition;
    const float dx = targetLocalPosition.x - p.x, dy = targetLocalPosition.y - p.y;
    // Each step covers only a share of the remaining way and would go on in ever smaller moves, so
    // the slide ends once the row is this close to the target.
    if (std::sqrt(dx * dx + dy * dy) <= SLIDE_STOP_DISTANCE) return;
    // The limit of 1 matters on a long frame: a larger share would carry the row past its target.
    const float t = std::clamp(dt * TRANSITION_SPEED, 0.f, 1.f);
    p = {p.x + dx * t, p.y + dy * t};
}

// ---- the selected level

void CampaignMenu::onSelectedLevelChange() {
    LevelObject* selected = levelFrame ? levelFrame->getSelected<LevelObject>() : nullptr;
    // With nothing selected, as after unselectAll, the window keeps the contents it had.
    if (!selected) return;
    const int32_t id = selected->getIndex();
    const int32_t stars = getCampaignLevelStars(id);
    if (levelLootWindow) levelLootWindow->setTrigger("show");
    UiBuild::setPlainText(earnedStarsText, starsOfThree(stars));
    for (size_t i = 0; i < earnedStars.size(); ++i)
        setActive(earnedStars[i], static_cast<int32_t>(i) < stars);
    const ConfigManager::CampaignLevel* level = levelOf(id);
    // Entry i of lootPerStar goes with star i + 1, so with 2 stars the predicate holds for entries
    // 0 and 1. An id without config passes an empty list.
    if (rewardsParent)
        RewardItem::fillList(*rewardsParent, rewardPrefab,
                             level ? level->lootPerStar : std::vector<ConfigManager::CampaignLevel::Loot>{},
                             [stars](size_t i) { return static_cast<int32_t>(i) < stars; });
}

void CampaignMenu::showLevelRules(bool activate) {
    if (!levelRulesWindow) return;
    if (!activate) {
        levelRulesWindow->setTrigger("unshow");
        // The window stays active for 0.2 s after the trigger, since an inactive object could not
        // show its closing animation.
        after(0.2f, [window = levelRulesWindow] { window->gameObject().setActive(false); });
        return;
    }
    LevelObject* selected = levelFrame ? levelFrame->getSelected<LevelObject>() : nullptr;
    const ConfigManager::CampaignLevel* level = selected ? levelOf(selected->getIndex()) : nullptr;
    if (selected && level) {
        const int32_t id = selected->getIndex();
        const int32_t stars = getCampaignLevelStars(id);
        UiBuild::setPlainText(earnedStarsText, starsOfThree(stars));
        const LanguageStorage* lang = G::S ? G::S->languageStorage : nullptr;
        UiBuild::setPlainText(
            winWithinTurnsText,
            lang ? lang->getText("winwithinlessthanturns", {std::to_string(level->maxTurnsForStar)})
                 : "winwithinlessthanturns");
        setActive(rewardsAlreadyClaimed, stars >= 3);
        // Rules of a locked level can be read too; only the start is barred, by the same test that
        // picks the level in onEnable.
        if (startButton) startButton->setInteractable(isCampaignLevelUnlocked(id));
        const UiStorage* storage = G::S ? G::S->uiStorage : nullptr;
        // A minimum of 0 is no condition, so the whole line is hidden instead of showing a count
        // such as "5 / 0".
        if (level->minTotalStars != 0) {
            setActive(neededTotalStars, true);
            const int32_t total = totalStars();
            UiBuild::setPlainText(neededTotalStarsText,
                                  std::to_string(total) + " / " + std::to_string(level->minTotalStars));
            // Reaching the minimum exactly is enough, as in isCampaignLevelUnlocked: 9 of 10 takes
            // the cannot-afford colour, 10 of 10 the other.
            if (storage && neededTotalStarsText && neededTotalStarsText->label())
                neededTotalStarsText->label()->color = total < level->minTotalStars
                                                           ? storage->cannotAffordCostColor
                                                           : storage->canAffordCostColor;
        } else {
            setActive(neededTotalStars, false);
        }
        // The window is reused for all levels, so the block is hidden first and shown again only
        // for a level that recommends a unit.
        setActive(neededOrRecommendedInfo, false);
        if (level->recommendedUnit) {
            const auto [type, unitLevel] = *level->recommendedUnit;
            setActive(neededOrRecommendedInfo, true);
            // Serves as an index into tierBackgrounds, hence the range check; when no background
            // can be chosen that is reported and the image keeps the sprite it had.
            const auto age = static_cast<int32_t>(ConfigManager::getZeitalter(unitLevel, type));
            if (recommendedUnitBackground) {
                if (storage && age >= 0 && static_cast<size_t>(age) < storage->tierBackgrounds.size())
                    recommendedUnitBackground->spriteName =
                        storage->tierBackgrounds[static_cast<size_t>(age)];
                else
                    report("no tier background for age " + std::to_string(age));
            }
            const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
            const auto* unit = prefabs ? prefabs->getPlayerEntityPrefab(type, unitLevel) : nullptr;
            // Cleared when no prefab is found, so the icon of a level looked at before does not
            // remain.
            if (recommendedUnitIcon) recommendedUnitIcon->spriteName = unit ? unit->icon : "";
            // Caught here so that an unknown unit series costs only the name and the window still
            // opens.
            try {
                UiBuild::setPlainText(
                    unitName, ConfigManager::tables().getUnitSeriesConfig(type).getTranslatedName(unitLevel));
            } catch (const std::exception& e) {
                report(std::string("no unit series for the recommended unit: ") + e.what());
            }
        }
    }
    // Activated before the trigger is set, so the animator belongs to an active object when it is
    // told to show.
    levelRulesWindow->gameObject().setActive(true);
    levelRulesWindow->setTrigger("show");
}

// Hands over from menu to level. The id is taken from the selection before anything is hidden, and
// setLevelId precedes enterView so that the view is entered with the chosen level already set.
void CampaignMenu::startLevel() {
    LevelObject* selected = levelFrame ? levelFrame->getSelected<LevelObject>() : nullptr;
    if (!selected) return;
    const int32_t id = selected->getIndex();
    if (levelRulesWindow) levelRulesWindow->gameObject().setActive(false);
    CS* cs = CS::S;
    if (cs && cs->fullScreenMenuParent) cs->fullScreenMenuParent->setActive(false);
    gameObject().setActive(false);
    if (cs && cs->campaignView) {
        cs->campaignView->setLevelId(id);
        cs->campaignView->enterView();
    }
    if (G::S && G::S->mainSoundSystem) {
        G::S->mainSoundSystem->stopMusic();
        G::S->mainSoundSystem->startCampaignMusic();
    }
}

void CampaignMenu::leaveCampaign() {
    if (G::S) G::S->engine().loadScene("ServerSelectScene");
}

// ---- build

CampaignMenu* CampaignMenu::build(GameObject& parent) {
    GameObject* root = UiBuild::object(parent, "CampaignMenu");
    auto* m = root->addComponent<CampaignMenu>();
    UiBuild::fill(*root);
    UiBuild::backing(*root, look::SCREEN);
    // The template is kept in the menu, and the outcome screen takes it from here for its own loot
    // list.
    m->rewardPrefab = RewardItem::registerTemplate(root->engine());

    m->closeButton = SmartButton::build(*root, "Close");
    m->closeButton->bindEditorListener([m] { m->leaveCampaign(); });
    UiBuild::place(m->closeButton->gameObject(), at::TOP_LEFT, {look::MARGIN, -look::MARGIN},
                   {look::BUTTON, look::BUTTON});
    m->totalStarsText = SmartText::build(*root, "TotalStars", "");
    UiBuild::place(m->totalStarsText->gameObject(), at::TOP, {0.f, -look::MARGIN}, {240.f, look::BUTTON});
    UiBuild::styleText(m->totalStarsText, look::BIG_FONT, engine::RichText::Alignment::CENTER);

    // The pages slide in a masked viewport; the row's anchor lies one page left of the viewport, so
    // page m shows at the position PAGE.x x (1 - m).
    GameObject* viewport = UiBuild::object(*root, "Maps");
    viewport->addComponent<engine::RectMask2D>();
    UiBuild::place(*viewport, at::LEFT, {look::MARGIN + look::SMALL_BUTTON + look::GAP, -look::BUTTON / 2},
                   PAGE);
    // Built on the viewport and not on the grid below: makeLevelButtons destroys the grid's
    // children, and pageWidth expects the grid's first child to be a page.
    m->levelFrame = SelectableElementFrame::build(*viewport);
    m->pagesParent = UiBuild::object(*viewport, "MapsGrid");
    m->mapsGridTransform = m->pagesParent->getComponent<engine::RectTransform>();
    m->mapsGridTransform->anchorMin = m->mapsGridTransform->anchorMax = {-1.f, 0.5f};
    m->mapsGridTransform->pivot = {0.f, 0.5f};
    m->mapsGridTransform->sizeDelta = PAGE;
    // Page 0 in view: the anchor at -1 lies 800 units left of the viewport, and this offset of 800
    // brings the row's left edge back to the viewport's.
    m->mapsGridTransform->anchoredPosition = {PAGE.x, 0.f};
    m->swapToPreviousMapButton = SmartButton::build(*root, "PreviousMap");
    m->swapToPreviousMapButton->bindEditorListener([m] { m->switchMap(true); });
    UiBuild::place(m->swapToPreviousMapButton->gameObject(), at::LEFT, {look::MARGIN, -look::BUTTON / 2},
                   {look::SMALL_BUTTON, 96.f});
    m->swapToNextMapButton = SmartButton::build(*root, "NextMap");
    m->swapToNextMapButton->bindEditorListener([m] { m->switchMap(false); });
    // Adds up the margin, the other arrow button, the page and a gap on either side of it, which
    // puts this button just right of the viewport.
    UiBuild::place(m->swapToNextMapButton->gameObject(), at::LEFT,
                   {look::MARGIN + look::SMALL_BUTTON + 2 * look::GAP + PAGE.x, -look::BUTTON / 2},
                   {look::SMALL_BUTTON, 96.f});

    // The selected level's stars and rewards.
    GameObject* loot = UiBuild::object(*root, "LevelLoot");
    UiBuild::place(*loot, at::RIGHT, {-look::MARGIN, -look::BUTTON / 2}, LOOT_WINDOW);
    UiBuild::backing(*loot);
    m->levelLootWindow = loot->addComponent<engine::Animator>();
    // The trigger names given here must match the strings passed to setTrigger elsewhere in the
    // menu.
    m->levelLootWindow->addParameter("show", engine::Animator::ParameterType::TRIGGER);
    m->earnedStarsText = SmartText::build(*loot, "EarnedStars", "");
    UiBuild::place(m->earnedStarsText->gameObject(), at::TOP, {0.f, -look::GAP}, {200.f, 40.f});
    UiBuild::styleText(m->earnedStarsText, look::BIG_FONT, engine::RichText::Alignment::CENTER);
    for (int32_t k = 0; k < LevelObject::STARS; ++k) {
        GameObject* star = &UiBuild::image(*loot, "Star" + std::to_string(k))->gameObject();
        UiBuild::place(*star, at::TOP, {static_cast<float>(k - 1) * 56.f, -56.f}, {48.f, 48.f});
        star->getComponent<engine::Image>()->spriteName = "campaign/star";
        m->earnedStars.push_back(star);
    }
    m->rewardsParent = UiBuild::object(*loot, "Rewards");
    UiBuild::place(*m->rewardsParent, at::TOP, {0.f, -116.f}, {320.f, 280.f});
    m->showLevelRulesButton = SmartButton::build(*loot, "ShowLevelRules");
    m->showLevelRulesButton->bindEditorListener([m] { m->showLevelRules(true); });
    UiBuild::place(m->showLevelRulesButton->gameObject(), at::BOTTOM, {0.f, look::MARGIN},
                   {240.f, look::BUTTON});

    // The rules window over the menu, with the start button.
    GameObject* rules = UiBuild::object(*root, "LevelRules", false);
    UiBuild::place(*rules, at::CENTER, {0.f, 0.f}, RULES_WINDOW);
    UiBuild::backing(*rules, look::TITLE);
    m->levelRulesWindow = rules->addComponent<engine::Animator>();
    m->levelRulesWindow->addParameter("show", engine::Animator::ParameterType::TRIGGER);
    m->levelRulesWindow->addParameter("unshow", engine::Animator::ParameterType::TRIGGER);
    m->winWithinTurnsText = SmartText::build(*rules, "WinWithinTurns", "");
    UiBuild::place(m->winWithinTurnsText->gameObject(), at::TOP, {0.f, -look::MARGIN}, {480.f, 40.f});
    m->rewardsAlreadyClaimed = &UiBuild::image(*rules, "RewardsAlreadyClaimed")->gameObject();
    UiBuild::place(*m->rewardsAlreadyClaimed, at::TOP_RIGHT, {-look::MARGIN, -look::MARGIN}, {40.f, 40.f});
    // Star and count are children of this one object, so showLevelRules hides or shows the whole
    // line with a single call.
    m->neededTotalStars = UiBuild::object(*rules, "NeededTotalStars");
    UiBuild::place(*m->neededTotalStars, at::TOP, {0.f, -64.f}, {480.f, 40.f});
    GameObject* neededStar = &UiBuild::image(*m->neededTotalStars, "Star")->gameObject();
    UiBuild::place(*neededStar, at::LEFT, {0.f, 0.f}, {40.f, 40.f});
    neededStar->getComponent<engine::Image>()->spriteName = "campaign/star";
    m->neededTotalStarsText = SmartText::build(*m->neededTotalStars, "Count", "");
    UiBuild::place(m->neededTotalStarsText->gameObject(), at::RIGHT, {0.f, 0.f}, {160.f, 40.f});
    m->neededOrRecommendedInfo = UiBuild::object(*rules, "Recommended");
    UiBuild::place(*m->neededOrRecommendedInfo, at::TOP, {0.f, -120.f}, {480.f, 168.f});
    m->recommendedUnitBackground = UiBuild::image(*m->neededOrRecommendedInfo, "Background");
    UiBuild::place(m->recommendedUnitBackground->gameObject(), at::LEFT, {0.f, 0.f}, {160.f, 160.f});
    // A child of the background, inset by 12 units on each side, so the tier picture stays visible
    // as a border around the icon.
    m->recommendedUnitIcon = UiBuild::image(m->recommendedUnitBackground->gameObject(), "Icon");
    UiBuild::fill(m->recommendedUnitIcon->gameObject(), 12.f, 12.f, 12.f, 12.f);
    m->unitName = SmartText::build(*m->neededOrRecommendedInfo, "UnitName", "");
    UiBuild::place(m->unitName->gameObject(), at::RIGHT, {0.f, 0.f}, {300.f, 40.f});
    m->startButton = SmartButton::build(*rules, "Start");
    m->startButton->bindEditorListener([m] { m->startLevel(); });
    UiBuild::place(m->startButton->gameObject(), at::BOTTOM_RIGHT, {-look::MARGIN, look::MARGIN},
                   {200.f, look::BUTTON});
    SmartText* startLabel = SmartText::build(m->startButton->gameObject(), "Label", "§ok§");
    UiBuild::fill(startLabel->gameObject());
    SmartButton* back = SmartButton::build(*rules, "Back");
    back->bindEditorListener([m] { m->showLevelRules(false); });
    UiBuild::place(back->gameObject(), at::BOTTOM_LEFT, {look::MARGIN, look::MARGIN}, {200.f, look::BUTTON});

    UiBuild::finishLook(*root);
    // Comes last, once every member is set, because onEnable uses them as soon as the menu is
    // activated.
    root->setActive(false);
    return m;
}
