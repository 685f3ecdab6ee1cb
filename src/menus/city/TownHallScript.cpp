/*
 * Runs the town hall screen: speed bonuses, building cards, the upgrade queue and a pop-up that
 * shows what one upgrade costs and brings. A redisplay draws the queue before the cards, because
 * drawing it tallies the queued upgrades by type and the cards need that tally. Between
 * redisplays, update() refreshes the remaining times and redraws a pop-up whose disabled button
 * may have become usable. Player actions go out as requests through BuildingController, and its
 * buildingUpdate event triggers the next redisplay. Drawing and upgrade requests run inside
 * reportingFailures, so a failed table lookup ends that step with a report.
 */
#include "menus/city/TownHallScript.h"

#include <algorithm>
#include <exception>
#include <tuple>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/ui/ScrollRectExtensions.h"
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
#include "engine/ui/ScrollRect.h"
#include "map/views/CityView.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/BuildingCardScript.h"
#include "menus/city/MenuText.h"
#include "menus/city/ShopMenu.h"
#include "world/actions/BuildingController.h"
#include "world/actions/ResearchController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using BuildingType = TownHallScript::BuildingType;
using LevelConfig = ConfigManager::BuildingConfig::BuildingLevelConfig;

// The enum values 0 to 10 serve as card index, tally index and configuration key alike, so this
// must agree with both the cards made in build() and the size of the tally.
constexpr int32_t BUILDING_TYPES = 11;
// Above this morale the golden smiley shows, below 0 the angry one.
constexpr int32_t GOLDEN_MORALE = 700;
// Rank points beyond which the wall's card unlocks without a quest.
constexpr int32_t WALL_UNLOCK_POINTS = 5000;
// A quest's next threshold highlights its card only up to this level.
constexpr int64_t HIGHLIGHT_MAX_THRESHOLD = 10;

// build() registers these names with the engine and hands the first three to the menu's fields;
// the cost template is the fallback when there is no UiStorage.
constexpr const char* SLOT_TEMPLATE = "TownHallQueueSlot";
constexpr const char* STAT_TEMPLATE = "TownHallUpgradedStat";
constexpr const char* POINTS_TEMPLATE = "TownHallPowerUpgradeStat";
constexpr const char* COST_TEMPLATE = "ResourceCostElement";

// Gives null for a missing parent or an index out of range, so lookups can be nested, as in
// childOf(childOf(row, 2), 1), and passed straight to the setters below.
engine::GameObject* childOf(engine::GameObject* o, int32_t i) {
    return o && i >= 0 && i < o->childCount() ? o->child(i) : nullptr;
}

engine::GameObject* parentOf(engine::GameObject* o) {
    return o ? o->parent() : nullptr;
}

// Like the text and sprite setters below, it skips a null object, so a scene that lacks one part
// still draws the others.
void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void setText(engine::GameObject* o, const std::string& text) {
    if (auto* label = o ? o->getComponent<engine::RichText>() : nullptr) label->text = text;
}

void setSprite(engine::Image* image, const std::string& sprite) {
    if (image) image->spriteName = sprite;
}

void setSprite(engine::GameObject* o, const std::string& sprite) {
    setSprite(o ? o->getComponent<engine::Image>() : nullptr, sprite);
}

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

// A missing list, a negative index and one past the end all give an empty string. The sign is
// tested before the cast, since a negative number cast to size_t would turn into a huge one.
std::string entry(const std::vector<std::string>* list, int32_t i) {
    if (list && i >= 0 && static_cast<size_t>(i) < list->size()) return (*list)[static_cast<size_t>(i)];
    return "";
}

std::string buildingIcon(BuildingType t) {
    return entry(ui() ? &ui()->buildingIcons : nullptr, static_cast<int32_t>(t));
}

// Guards the places where a type from the city's data becomes an index into the tally; a value
// outside 0 to 10 would read or write past its end.
bool isCardType(BuildingType t) {
    const auto k = static_cast<int32_t>(t);
    return k >= 0 && k < BUILDING_TYPES;
}

// The value x 100 in whole percent (halves to even) and "%".
std::string percent(float value) {
    // For example 0.125 becomes 12.5 and is shown as "12%", while 0.375 becomes 37.5 and is shown
    // as "38%". Negative values keep their minus sign.
    const float hundredfold = value * 100.f;
    return std::to_string(static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(hundredfold)))) + "%";
}

RealtimeCity* selectedCity() {
    return InGameCityMenus::S && InGameCityMenus::S->cityView
               ? InGameCityMenus::S->cityView->getSelectedRealtimeCity()
               : nullptr;
}

bool premium() {
    return G::S && G::S->globalMeManager && G::S->globalMeManager->myPremiumStatus();
}

// Without the hook every building is allowed, just as inTutorial() reports no tutorial without its
// own hook.
bool buildingAllowed(BuildingType t) {
    return !TownHallScript::hooks.isBuildingAllowed || TownHallScript::hooks.isBuildingAllowed(t);
}

bool inTutorial() {
    return TownHallScript::hooks.inAnyTutorial && TownHallScript::hooks.inAnyTutorial();
}

void blockedWarning() {
    if (TownHallScript::hooks.showTutorialBlockedFeatureWarning)
        TownHallScript::hooks.showTutorialBlockedFeatureWarning();
}

// How many costs of the level the city cannot pay now.
int32_t missingCosts(const RealtimeCity& city, const LevelConfig& level) {
    // Counts cost entries, not amounts: a city short of 10 wood and 500 stone gives 2. Holding
    // exactly the required amount is enough, and 0 means that the level can be paid.
    int32_t n = 0;
    for (const auto& cost : level.costs)
        if (city.getLocalResourceStorage(cost.resourceID) < cost.amount) ++n;
    return n;
}

// Also true for a queue longer than the present maximum, so no further upgrade is offered until it
// has shrunk below that length.
bool queueFull(const RealtimeCity& city) {
    return static_cast<int64_t>(city.buildingInUpgrade.size()) >= ConfigManager::getMaxBuildingQueueLength();
}

// The templates belong to the engine, so building the menu again finds the name taken and keeps
// the first registration.
void registerOnce(engine::Engine& e, const std::string& name, engine::Templates::Builder build) {
    if (!e.templates().has(name)) e.templates().registerTemplate(name, std::move(build));
}

// Reuses a rect transform the object already has and adds one only where it is missing.
engine::RectTransform* place(engine::GameObject* o, float x, float y, float w, float h) {
    auto* r = o->getComponent<engine::RectTransform>();
    if (!r) r = o->addComponent<engine::RectTransform>();
    r->anchoredPosition = {x, y};
    r->sizeDelta = {w, h};
    return r;
}

// A city record or rule table that lacks an entry leaves the menu as it was, reported.
template <class F>
void reportingFailures(F&& f) {
    // Whatever ran before the throw stays done and the rest of the step is skipped. Exceptions not
    // derived from std::exception pass through.
    try {
        f();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

}  // namespace

// ---- display

void TownHallScript::redisplay() {
    RealtimeCity* city = selectedCity();
    if (!city) return;
    reportingFailures([&] {
        redisplaySpeedBonuses(*city);
        // Starts from zero at each redisplay. redisplayQueue() raises it for the entries it draws,
        // so redisplayCards() has to come second or the cards would show no queued upgrades.
        std::vector<int32_t> count(BUILDING_TYPES, 0);
        redisplayQueue(*city, count);
        redisplayCards(*city, count);
    });
}

void TownHallScript::redisplaySpeedBonuses(const RealtimeCity& city) {
    const LocalMe& me = PlayerManager::getMyself();
    UiBuild::writeText(researchBuildingSpeedBoost,
                       percent(InGameCityMenus::S && InGameCityMenus::S->researchController
                                   ? InGameCityMenus::S->researchController->getBuildingSpeedBonus()
                                   : 0.f));
    UiBuild::writeText(flagBuildingSpeedBoost, percent(city.getFlagBuildingTimeBonus()));
    UiBuild::writeText(passBuildingSpeedBoost, percent(me.passBuildingSpeed));
    // The factor scales the duration, so its inverse is the speed: a factor of 0.8 gives 1 / 0.8 -
    // 1 = 0.25, shown as 25%.
    UiBuild::writeText(totalBuildingSpeedBoost,
                       percent(1.f / BuildingController::getBuildingUpgradeSpeedFactor(city) - 1.f));
    // Each point of morale counts for the configured share; at 0.001 a point, morale 250 would
    // give 25%. Negative morale gives a negative share when that setting is positive.
    UiBuild::writeText(
        moralBuildingSpeedBonus,
        percent(ConfigManager::tables().happinessConfig.buildingSpeed * static_cast<float>(me.happiness)));
    const UiStorage* u = ui();
    // Index into moralColors: 0 golden, 1 neutral, 2 angry. Both 0 and 700 still count as neutral,
    // since the two comparisons below are strict.
    size_t colour = 1;
    std::string smiley = u ? u->neutralSmiley : "";
    if (me.happiness > GOLDEN_MORALE) {
        colour = 0;
        smiley = u ? u->goldenSmiley : "";
    } else if (me.happiness < 0) {
        colour = 2;
        smiley = u ? u->angrySmiley : "";
    }
    setActive(goldenMoralSmileyEffect, colour == 0);
    setSprite(moralSmiley, smiley);
    // A colour list too short for the index leaves the label in its former colour.
    if (u && colour < u->moralColors.size() && moralBuildingSpeedBonus && moralBuildingSpeedBonus->label())
        moralBuildingSpeedBonus->label()->color = u->moralColors[colour];
}

void TownHallScript::redisplayQueue(const RealtimeCity& city, std::vector<int32_t>& count) {
    const auto& queue = city.buildingInUpgrade;
    // The whole parent is switched, not just the value label, so anything shown beside the total
    // time disappears with it when the queue is empty.
    engine::GameObject* totalParent = totalTimeLeft ? parentOf(&totalTimeLeft->gameObject()) : nullptr;
    if (queue.empty()) {
        setActive(totalParent, false);
        setActive(buildingBeingBuiltParent, false);
        setActive(noBuildingBeingBuiltParent, true);
    } else {
        // The front entry is the one in the head panel; the slots further down show the entries
        // from index 1 on.
        const auto& [type, targetLevel, finishAt] = queue.front();
        // A type the cards do not know has no configuration to show either.
        const ConfigManager::BuildingConfig* config =
            isCardType(type) ? &ConfigManager::getBuildingConfig(type) : nullptr;
        if (buildingTimeGemButton)
            buildingTimeGemButton->gameObject().setActive(config && !config->isBlockedForGeming);
        // A building the city does not have counts as level 0, so its first upgrade is shown as
        // going to level 1.
        const RealtimeCity::Building* b = city.getBuilding(type);
        const int32_t level = b ? b->level : 0;
        // The head entry already counts as one queued level, so a later slot for the same building
        // shows the level after it.
        if (config) ++count[static_cast<size_t>(type)];
        setSprite(buildingInUpgradeIcon, buildingIcon(type));
        UiBuild::writeText(buildingInUpgradeName, config ? config->getTranslatedName() : "");
        UiBuild::writeText(buildingInUpgradeLevel, "Lvl. " + std::to_string(level) + " " +
                                                       MenuText::get("to") + " <color=green>Lvl. " +
                                                       std::to_string(level + 1) + "</color>");
        // Cancelling takes the last entry of the queue, so the head may offer it only when it is
        // that last entry, that is, when the queue holds nothing else.
        setActive(buildingInUpgradeDeleteButton, queue.size() == 1);
        // Written even when it has reached zero or less; refreshTimes() overwrites it later only
        // while time remains.
        const int64_t left = finishAt - Utils::Now();
        UiBuild::writeText(buildingTimeLeft, Utils::formatTime(left));
        UiBuild::writeText(buildingTimeGemCost, std::to_string(ConfigManager::calcTimeToGems(left)));
        setActive(buildingBeingBuiltParent, true);
        setActive(totalParent, true);
        setActive(noBuildingBeingBuiltParent, false);
    }

    // Slot 0 is the head panel; without premium the last two slots are locked behind the offer.
    Utils::clearChildren(queueElementParent, 0);
    // These pointers refer to the slots just cleared from the parent, so they are dropped before
    // new ones are added.
    slotObjects.clear();
    // The head panel above is complete at this point; without a parent or a slot template just the
    // list of slots is left out.
    if (!queueElementParent || !UiBuild::hasTemplate(engine(), queueElementPrefab, "town hall")) return;
    const int32_t locked = premium() ? 0 : 2;
    const auto entries = static_cast<int32_t>(queue.size());
    // With a maximum length of 2 and no premium, the bound is 2 + 2 = 4: slot 1 can be used and
    // slots 2 and 3 are locked. With premium nothing is added, so no slot is locked.
    for (int32_t i = 1; i < ConfigManager::getMaxBuildingQueueLength() + locked; ++i) {
        const int32_t length = ConfigManager::getMaxBuildingQueueLength();
        engine::GameObject* slot = engine().instantiate(queueElementPrefab, queueElementParent);
        slotObjects.push_back(slot);
        // Each slot carries all its looks as children, so they are hidden first and exactly one is
        // shown below. The loop relies on the look constants being consecutive child indices.
        for (int32_t c = LOCKED_SLOT; c <= FILLED_SLOT; ++c) setActive(childOf(slot, c), false);
        if (i >= length) {
            engine::GameObject* lockedSlot = childOf(slot, LOCKED_SLOT);
            setActive(lockedSlot, true);
            if (auto* button = lockedSlot ? lockedSlot->getComponent<SmartButton>() : nullptr) {
                // Removes whatever listeners came with the button, so that a tap does nothing but
                // open the premium offer.
                button->resetOnClickListeners();
                button->addOnClickListener([] { ShopMenu::openToBuyPremium(false); });
            }
        } else if (i < entries) {
            engine::GameObject* filled = childOf(slot, FILLED_SLOT);
            setActive(filled, true);
            const auto& [type, targetLevel, finishAt] = queue[static_cast<size_t>(i)];
            const RealtimeCity::Building* b = city.getBuilding(type);
            // The upgrades of this type that stand earlier in the queue. For a building at level 3
            // whose upgrade is also at the head, this is 1 and the slot shows level 3 + 1 + 1 = 5.
            const int32_t before = isCardType(type) ? count[static_cast<size_t>(type)] : 0;
            setSprite(childOf(filled, FILLED_ICON), buildingIcon(type));
            setText(childOf(filled, FILLED_LEVEL),
                    "<color=green>Lvl. " + std::to_string((b ? b->level : 0) + before + 1) + "</color>");
            // Raised after the label is written, so this entry counts for the slots and cards that
            // follow but not for itself.
            if (isCardType(type)) ++count[static_cast<size_t>(type)];
            engine::GameObject* cancel = childOf(filled, FILLED_CANCEL);
            // With three entries, only slot 2 offers the cancel button, in line with
            // onCancelButtonClicked(), which takes the back of the queue.
            setActive(cancel, i == entries - 1);
            if (auto* button = cancel ? cancel->getComponent<SmartButton>() : nullptr) {
                button->resetOnClickListeners();
                button->addOnClickListener([this] { onCancelButtonClicked(); });
            }
        } else {
            setActive(childOf(slot, FREE_SLOT), true);
        }
    }
}

void TownHallScript::redisplayCards(const RealtimeCity& city, const std::vector<int32_t>& count) {
    // A hook that is not set yields an empty list, so no quest then unlocks or highlights a card.
    const std::vector<Quest> available =
        hooks.availableQuests ? hooks.availableQuests() : std::vector<Quest>{};
    const std::vector<Quest> table = hooks.questTable ? hooks.questTable() : std::vector<Quest>{};
    const bool tutorial = inTutorial();
    const int32_t rankPoints = PlayerManager::getMyself().rank_points;
    for (size_t i = 0; i < buildingCards.size(); ++i) {
        BuildingCardScript* card = buildingCards[i];
        if (!card) continue;
        // The position in buildingCards is read as the building type, which holds because build()
        // adds the cards in the order of the enum.
        const RealtimeCity::Building* b = city.getBuilding(static_cast<BuildingType>(i));
        if (!b) {
            card->gameObject().setActive(false);
            continue;
        }
        card->gameObject().setActive(true);
        const BuildingType type = b->buildingType;
        // A card with a type outside the table stays visible but is not updated, as it has no
        // tally entry.
        if (!isCardType(type)) continue;
        const int32_t queued = count[static_cast<size_t>(type)];
        // A card is unlocked by a quest with a claimed stage, by an available quest for the
        // building, or, for the wall, by rank points. These add up; none of them takes an unlock
        // away again.
        bool unlocked = std::any_of(table.begin(), table.end(), [type](const Quest& q) {
            return q.relatedBuilding == type && q.stageClaimed;
        });
        bool highlight = false;
        for (const Quest& q : available) {
            if (q.relatedBuilding != type) continue;
            unlocked = true;
            // The queued upgrades count as done: at level 4 with one queued the building counts as
            // 5, so a threshold of 5 gives no highlight and 6 does.
            if (!q.claimedAllStages && q.nextThreshold <= HIGHLIGHT_MAX_THRESHOLD &&
                q.nextThreshold > b->level + queued)
                highlight = true;
        }
        // During a tutorial this replaces the quest result in both directions: allowed buildings
        // are highlighted even without a quest, others lose their highlight.
        if (tutorial) highlight = buildingAllowed(type);
        // Strictly more than the limit is needed, so exactly 5000 points still leave the wall to
        // its quests.
        if (type == BuildingType::WALL && rankPoints > WALL_UNLOCK_POINTS) unlocked = true;
        card->update(*b, queued, highlight, unlocked);
    }
}

void TownHallScript::onBuildingFinished(int64_t cityId) {
    // The event names the city it concerns. A change in a city that is not selected does not touch
    // what is shown here.
    const RealtimeCity* city = selectedCity();
    if (city && city->i == cityId) redisplay();
}

// ---- the pop-up

void TownHallScript::onCardClicked(BuildingType t) {
    // Also the way by which upgradeSelected(), onEnable() and refreshWaitingPopup() redraw the
    // pop-up, so the tutorial's check applies to those refreshes too.
    if (!buildingAllowed(t)) {
        blockedWarning();
        return;
    }
    reportingFailures([&] { showPopup(t); });
}

// Draws the pop-up for the upgrade that would follow those already queued, not for the building's
// present level. With no selected city or no configured levels it returns before changing
// anything.
void TownHallScript::showPopup(BuildingType t) {
    RealtimeCity* city = selectedCity();
    if (!city) return;
    const ConfigManager::BuildingConfig& config = ConfigManager::getBuildingConfig(t);
    const auto levels = static_cast<int32_t>(config.levels.size());
    if (levels == 0) return;
    Utils::clearChildren(upgradedStatGrid, 0);
    statObjects.clear();
    // Remembered for the later steps: the upgrade button, the refresh from update() and the
    // reopening in onEnable() all work on this building.
    selectedBuilding = t;
    // At or past the last level the pop-up shows the last one; no level beyond it is read.
    const int32_t after = std::clamp(city->getBuildingLevelAfterRunningUpgrades(t), 0, levels - 1);
    // With 20 levels the indices run from 0 to 19: at 18 the next level is 19, and at 19 this is
    // true, so next becomes the same entry as cur and the rows below show equal values.
    const bool last = after + 1 >= levels;
    const LevelConfig& cur = config.levels[static_cast<size_t>(after)];
    const LevelConfig& next = last ? cur : config.levels[static_cast<size_t>(after + 1)];

    setActive(popUpUpgradeWindow, true);
    if (popUpAnimator) popUpAnimator->setTrigger(OPEN_TRIGGER);
    setSprite(popupBuildingIcon, buildingIcon(t));
    UiBuild::writeText(popupBuildingName, config.getTranslatedName());
    UiBuild::writeText(currentLevel, "Lvl. " + std::to_string(cur.level));
    UiBuild::writeText(upgradeToTextLA, "<color=green> Lvl. " + std::to_string(next.level) + "</color>");
    // The factor shortens or lengthens the configured duration: 3600 with a factor of 0.5 is shown
    // as 1800. The cast drops any fraction.
    const float factor = BuildingController::getBuildingUpgradeSpeedFactor(*city);
    UiBuild::writeText(popupBuildingTime,
                       Utils::formatTime(static_cast<int64_t>(factor * static_cast<float>(next.duration))));
    popupWaitingForResourcesCount = 0;

    engine::GameObject* costParent = parentOf(costGrid);
    if (last) {
        if (upgradeButton) {
            // refreshWaitingPopup() acts only on a disabled button, so leaving the hidden one
            // enabled keeps update() from examining a maxed-out building again and again.
            upgradeButton->setInteractable(true);
            upgradeButton->gameObject().setActive(false);
        }
        setActive(costParent, false);
        setActive(maxxedOutIndicator, true);
    } else {
        setActive(costParent, true);
        if (upgradeButton) upgradeButton->gameObject().setActive(true);
        setActive(maxxedOutIndicator, false);
        Utils::clearChildren(costGrid, 0);
        costObjects.clear();
        const UiStorage* u = ui();
        // Counted apart from the elements, so that costs the pop-up cannot show still hold the button.
        popupWaitingForResourcesCount = missingCosts(*city, next);
        // Taken from UiStorage when there is one, otherwise the template that build() registers.
        const std::string costTemplate = u ? u->resourceCostElement : COST_TEMPLATE;
        const bool showCosts =
            costGrid && !next.costs.empty() && UiBuild::hasTemplate(engine(), costTemplate, "town hall");
        for (const auto& cost : next.costs) {
            if (!showCosts) break;
            engine::GameObject* element = engine().instantiate(costTemplate, costGrid);
            costObjects.push_back(element);
            setSprite(element->getComponentInChildren<engine::Image>(),
                      entry(u ? &u->localResourceSprites : nullptr, static_cast<int32_t>(cost.resourceID)));
            auto* label = element->getComponentInChildren<engine::RichText>();
            if (label) label->text = Utils::roundValue(cost.amount, true);
            // The same comparison as in missingCosts(), so the number of costs in the warning
            // colour agrees with the count that holds the button.
            if (label && u && city->getLocalResourceStorage(cost.resourceID) < cost.amount)
                label->color = u->cannotAffordCostColor;
        }
        // Either reason alone disables the button. The stored count lets refreshWaitingPopup()
        // notice later that the situation has changed.
        if (upgradeButton)
            upgradeButton->setInteractable(popupWaitingForResourcesCount == 0 && !queueFull(*city));
    }

    setActive(upgradedStatGrid, true);
    const UiStorage* u = ui();
    const auto value = [](float v) { return Utils::roundValue(v, false); };
    // Each category compares cur with next in its own terms. The suffix passed with a row ends in
    // the closing colour tag, because addGainRow() opens that tag in front of the new value.
    switch (config.buildingcategory) {
        case BuildingCategory::MILITARY:
            addGainRow(u ? u->timeIcon : "", "traintimereduction", std::to_string(cur.trainTimeReduction),
                       std::to_string(next.trainTimeReduction), "</color>");
            break;
        case BuildingCategory::PRODUCTION:
            // The yield that the next level has; levels carry both kinds, the unused one at 0.
            if (next.globalYield.amount != 0.f) {
                const GlobalResource r = next.globalYield.resourceID;
                addGainRow(entry(u ? &u->globalResourceSprites : nullptr, static_cast<int32_t>(r)),
                           MenuText::resourceName(r), value(cur.globalYield.amount) + "/h",
                           value(next.globalYield.amount), "/h</color>");
            } else {
                const LocalResource r = next.localYield.resourceID;
                addGainRow(entry(u ? &u->localResourceSprites : nullptr, static_cast<int32_t>(r)),
                           MenuText::resourceName(r), value(cur.localYield.amount) + "/h",
                           value(next.localYield.amount), "/h</color>");
            }
            break;
        case BuildingCategory::EPIC:
            if (t == BuildingType::STORAGE) {
                // Here the level number itself is used as the index into the levels, and one
                // outside the table counts as a capacity of 0. Wood and stone share the same
                // figure, so the two rows differ in icon and name.
                const auto capacity = [&config, levels](int32_t level) {
                    return level >= 0 && level < levels
                               ? static_cast<float>(config.levels[static_cast<size_t>(level)].capacity)
                               : 0.f;
                };
                const auto local = [u](LocalResource r) {
                    return entry(u ? &u->localResourceSprites : nullptr, static_cast<int32_t>(r));
                };
                addGainRow(local(LocalResource::WOOD), "woodstoragecapacity", value(capacity(cur.level)),
                           value(capacity(next.level)), "</color>");
                addGainRow(local(LocalResource::STONE), "stonestoragecapacity", value(capacity(cur.level)),
                           value(capacity(next.level)), "</color>");
            } else if (t == BuildingType::WALL) {
                const int32_t l = city->l;
                // The wall's health and damage are computed by ConfigManager from a value of the
                // city and the wall's level, instead of being read from the level's entry as for
                // the other gains.
                const auto hp = [l](int32_t level) {
                    return static_cast<float>(ConfigManager::getCityMaxHealth(l, level));
                };
                const auto damage = [l](int32_t level) {
                    return static_cast<float>(ConfigManager::getCityDamage(l, level));
                };
                addGainRow(u ? u->hpIcon : "", "hp", value(hp(cur.level)), value(hp(next.level)), "</color>");
                addGainRow(u ? u->meleeDmgIcon : "", "basedamage", value(damage(cur.level)),
                           value(damage(next.level)), "</color>");
            } else {
                // Other buildings of this category have no gains to list, so the whole grid is
                // hidden, and returning here also leaves out the rank points row.
                setActive(upgradedStatGrid, false);
                return;
            }
            break;
    }
    // At the last level there is no upgrade to earn points for, so the row is left out.
    if (!last && upgradedStatGrid && UiBuild::hasTemplate(engine(), powerUpgradeStat, "town hall")) {
        engine::GameObject* row = engine().instantiate(powerUpgradeStat, upgradedStatGrid);
        statObjects.push_back(row);
        setText(childOf(row, 2),
                "+" + std::to_string(ConfigManager::getPointsForBuildingLevel(t, next.level)));
    }
}

// Adds one "current to next" row. The child numbers follow the order in which build() makes the
// stat template: icon 0, name 1, current value 2, and below that value the arrow 0 and the new
// value 1.
void TownHallScript::addGainRow(const std::string& icon, const std::string& nameKey,
                                const std::string& current, const std::string& next,
                                const std::string& suffix) {
    if (!upgradedStatGrid || !UiBuild::hasTemplate(engine(), upgradedStat, "town hall")) return;
    engine::GameObject* row = engine().instantiate(upgradedStat, upgradedStatGrid);
    statObjects.push_back(row);
    setSprite(childOf(row, 0), icon);
    setText(childOf(row, 1), MenuText::get(nameKey));
    setText(childOf(row, 2), current);
    // The colour tag opened here is closed by the caller's suffix, so that a unit such as "/h" can
    // stand inside the coloured part.
    setText(childOf(childOf(row, 2), 1), "<color=green>" + next + suffix);
}

void TownHallScript::closePopup() {
    // selectedBuilding is kept, since refreshWaitingPopup() closes the pop-up and then opens it
    // again for the same building.
    popupWaitingForResourcesCount = 0;
    setActive(popUpUpgradeWindow, false);
}

// ---- the player's actions

void TownHallScript::onUpgradeButtonClicked() {
    reportingFailures([this] { upgradeSelected(); });
}

void TownHallScript::upgradeSelected() {
    RealtimeCity* city = selectedCity();
    if (!city || !InGameCityMenus::S || !InGameCityMenus::S->buildingController) return;
    const BuildingType t = selectedBuilding;
    const ConfigManager::BuildingConfig& config = ConfigManager::getBuildingConfig(t);
    // Counts on top of the queue: if running upgrades will bring the building from level 3 to 5,
    // the request is for level 6.
    const int32_t newLevel = city->getBuildingLevelAfterRunningUpgrades(t) + 1;
    // The pop-up may show another city's state than the one it sends for (it stays open while the
    // menu is closed): what no longer holds refreshes the pop-up instead.
    if (newLevel < 1 || newLevel >= static_cast<int32_t>(config.levels.size()) || queueFull(*city) ||
        missingCosts(*city, config.levels[static_cast<size_t>(newLevel)]) > 0) {
        // Sends nothing; the pop-up is drawn anew from the present city, with the costs and the
        // button state that hold now.
        onCardClicked(t);
        return;
    }
    // The pop-up closes without waiting for an outcome. The queue on screen changes when the
    // buildingUpdate event leads to a redisplay.
    InGameCityMenus::S->buildingController->requestBuildingUpgrade(city->i, t, newLevel);
    closePopup();
}

void TownHallScript::onCancelButtonClicked() {
    if (inTutorial()) {
        blockedWarning();
        return;
    }
    RealtimeCity* city = selectedCity();
    if (!city || city->buildingInUpgrade.empty() || !InGameCityMenus::S ||
        !InGameCityMenus::S->buildingController)
        return;
    // The cancel buttons of the head panel and of the slots both end here, so both mean the last
    // entry; redisplayQueue() shows them only on that one.
    const auto& [type, level, finishAt] = city->buildingInUpgrade.back();
    InGameCityMenus::S->buildingController->requestBuildingCancel(city->i, type, level);
}

void TownHallScript::gemFinishBuilding() {
    RealtimeCity* city = selectedCity();
    if (!city || city->buildingInUpgrade.empty() || !InGameCityMenus::S ||
        !InGameCityMenus::S->buildingController)
        return;
    // Copied instead of bound by reference, so the values sent below do not depend on the queue
    // staying unchanged.
    const auto [type, level, finishAt] = city->buildingInUpgrade.front();
    // Worked out again from the present time instead of taken from the label. A balance equal to
    // the price is enough; a smaller one leads to the gem packs and no request is sent.
    const auto price = static_cast<float>(ConfigManager::calcTimeToGems(finishAt - Utils::Now()));
    if (ResourceManager::getGlobalResStorage(GlobalResource::DIAMOND) < price) {
        ShopMenu::openToBuyGems(false);
        return;
    }
    InGameCityMenus::S->buildingController->requestBuildingGem(city->i, type, level);
}

// ---- engine calls

void TownHallScript::onEnable() {
    OverlayMenu::onEnable();
    if (scrollRect) ScrollRectExtensions::ScrollToTop(*scrollRect);
    redisplay();
    // Held while the menu is enabled, because the handler captures this. Updates that arrive while
    // it is closed are covered by the redisplay() above at the next opening.
    buildingUpdate =
        BuildingController::buildingUpdate.subscribe([this](int64_t id) { onBuildingFinished(id); });
    if (cardsAnimator) cardsAnimator->setTrigger("OpenTrigger");
    // The pop-up kept its state while the menu was closed, and the city shown may have changed since.
    if (popUpUpgradeWindow && popUpUpgradeWindow->activeSelf()) {
        // The pop-up is closed if there is no city, the city lacks this building or the tutorial
        // forbids it. Testing the latter here spares the player the warning that onCardClicked()
        // would give for a tap nobody made.
        const RealtimeCity* city = selectedCity();
        if (!city || !city->getBuilding(selectedBuilding) || !buildingAllowed(selectedBuilding))
            closePopup();
        else
            onCardClicked(selectedBuilding);
    }
}

void TownHallScript::onDisable() {
    // Only the subscription ends here; an open pop-up stays active, and onEnable() deals with it.
    buildingUpdate.reset();
}

void TownHallScript::update(float dt) {
    OverlayMenu::update(dt);
    RealtimeCity* city = selectedCity();
    if (city) reportingFailures([&] { refreshTimes(*city); });
}

void TownHallScript::refreshTimes(RealtimeCity& city) {
    const auto& queue = city.buildingInUpgrade;
    if (!queue.empty()) {
        const int64_t now = Utils::Now();
        // Entry 2 of the tuple is an absolute finish time. Once it has passed, the last positive
        // text stays in place until a redisplay draws the new state of the queue.
        const int64_t left = std::get<2>(queue.front()) - now;
        if (left > 0) {
            UiBuild::writeText(buildingTimeLeft, Utils::formatTime(left));
            UiBuild::writeText(buildingTimeGemCost, std::to_string(ConfigManager::calcTimeToGems(left)));
        }
        // The back entry's finish time covers the whole queue: at time 1000 with the last entry
        // ending at 1600, the total is 600. redisplayQueue() shows or hides this label but leaves
        // its text to this line.
        const int64_t total = std::get<2>(queue.back()) - now;
        if (total > 0) UiBuild::writeText(totalTimeLeft, Utils::formatTime(total));
    }
    refreshWaitingPopup(city);
}

// Reopens a pop-up that is waiting for resources or for room in the queue. One with an enabled
// button is left alone even if resources drop, which is why upgradeSelected() checks the costs
// again.
void TownHallScript::refreshWaitingPopup(const RealtimeCity& city) {
    if (!popUpUpgradeWindow || !popUpUpgradeWindow->activeSelf() || !upgradeButton) return;
    const engine::Button* button = upgradeButton->button();
    if (!button || button->interactable) return;
    const ConfigManager::BuildingConfig& config = ConfigManager::getBuildingConfig(selectedBuilding);
    const int32_t newLevel = city.getBuildingLevelAfterRunningUpgrades(selectedBuilding) + 1;
    // No level is left to wait for, and the index would run past the end of the table.
    if (newLevel < 1 || newLevel >= static_cast<int32_t>(config.levels.size())) return;
    const int32_t n = missingCosts(city, config.levels[static_cast<size_t>(newLevel)]);
    // Nothing is redrawn while the same number of costs is missing, or while none is missing but
    // the queue is still full. Going from 2 missing to 1 redraws the costs; none missing and a
    // free place redraws it with the button enabled.
    if (n == popupWaitingForResourcesCount && (popupWaitingForResourcesCount != 0 || queueFull(city))) return;
    // Closed first, so that the pop-up does not stay open with old contents if onCardClicked()
    // turns the building down.
    closePopup();
    onCardClicked(selectedBuilding);
}

// ---- the scene's objects

TownHallScript* TownHallScript::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    // Slots are addressed by child index, so the order of the parts here has to match the slot and
    // filled constants: locked, free, filled, and inside the last one background, icon, cancel,
    // level.
    registerOnce(e, SLOT_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        SmartButton::build(root, "Locked");
        UiBuild::object(root, "Free");
        engine::GameObject* filled = UiBuild::object(root, "Filled");
        UiBuild::object(*filled, "Background");
        UiBuild::object(*filled, "Icon")->addComponent<engine::Image>()->raycastTarget = false;
        SmartButton::build(*filled, "Cancel");
        // Over the cancel button, but taps go through to it.
        SmartText::build(*filled, "Level", "")->label()->raycastTarget = false;
        UiBuild::tile(root);
    });
    // addGainRow() finds these parts by position, so a part added or moved here needs the same
    // change there.
    registerOnce(e, STAT_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        UiBuild::object(root, "Icon")->addComponent<engine::Image>();
        SmartText::build(root, "Name", "");
        SmartText* current = SmartText::build(root, "Current", "");
        UiBuild::object(current->gameObject(), "Arrow");
        SmartText::build(current->gameObject(), "New", "");
    });
    // showPopup() writes the points into child 2, the value; the icon and name before it keep what
    // the template gives them.
    registerOnce(e, POINTS_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        UiBuild::object(root, "Icon")->addComponent<engine::Image>();
        SmartText::build(root, "Name", "§rankpoints§");
        SmartText::build(root, "Value", "");
    });
    // showPopup() looks these parts up by component type, not by position, so it needs one image
    // and one text below the root.
    registerOnce(e, COST_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        UiBuild::object(root, "Image")->addComponent<engine::Image>();
        SmartText::build(root, "Amount", "");
    });

    engine::GameObject* root = UiBuild::object(parent, "TownHall");
    auto* r = root->getComponent<engine::RectTransform>();
    // Anchors from corner to corner with no size difference make the menu fill its parent at any
    // size.
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    root->addComponent<engine::Image>();
    auto* m = root->addComponent<TownHallScript>();
    m->queueElementPrefab = SLOT_TEMPLATE;
    m->upgradedStat = STAT_TEMPLATE;
    m->powerUpgradeStat = POINTS_TEMPLATE;

    // The speed bonuses along the top.
    engine::GameObject* bonuses = UiBuild::object(*root, "SpeedBonuses");
    m->researchBuildingSpeedBoost = SmartText::build(*bonuses, "Research", "");
    m->flagBuildingSpeedBoost = SmartText::build(*bonuses, "Flag", "");
    m->passBuildingSpeedBoost = SmartText::build(*bonuses, "Pass", "");
    m->totalBuildingSpeedBoost = SmartText::build(*bonuses, "Total", "");
    m->moralBuildingSpeedBonus = SmartText::build(*bonuses, "Moral", "");
    engine::GameObject* smiley = UiBuild::object(*bonuses, "MoralSmiley");
    m->moralSmiley = smiley->addComponent<engine::Image>();
    m->goldenMoralSmileyEffect = UiBuild::object(*smiley, "GoldenEffect");

    // The cards, five to a row.
    engine::GameObject* list = UiBuild::object(*root, "Cards");
    m->scrollRect = list->addComponent<engine::ScrollRect>();
    m->scrollRect->horizontal = false;
    engine::GameObject* content = UiBuild::object(*list, "Content");
    m->scrollRect->content = content->getComponent<engine::RectTransform>();
    m->cardsAnimator = list->addComponent<engine::Animator>();
    // The name must be the same as the one onEnable() fires, since both are written out as plain
    // text.
    m->cardsAnimator->addParameter("OpenTrigger", engine::Animator::ParameterType::TRIGGER);
    // Adding the cards in enum order is what lets redisplayCards() turn a position in the list
    // into a building type.
    for (int32_t t = 0; t < BUILDING_TYPES; ++t) {
        BuildingCardScript* card =
            BuildingCardScript::build(*content, "Card-" + enumName(static_cast<BuildingType>(t)));
        UiBuild::tile(card->gameObject());
        m->buildingCards.push_back(card);
    }

    // The queue: head panel, its empty twin, the slots and the total time.
    engine::GameObject* queue = UiBuild::object(*root, "Queue");
    m->buildingBeingBuiltParent = UiBuild::object(*queue, "BuildingBeingBuilt");
    engine::GameObject* head = m->buildingBeingBuiltParent;
    m->buildingInUpgradeIcon = UiBuild::object(*head, "Icon")->addComponent<engine::Image>();
    m->buildingInUpgradeIcon->raycastTarget = false;
    m->buildingInUpgradeName = SmartText::build(*head, "Name", "");
    m->buildingInUpgradeLevel = SmartText::build(*head, "Level", "");
    m->buildingTimeLeft = SmartText::build(*head, "TimeLeft", "");
    auto* cancel = SmartButton::build(*head, "Cancel");
    cancel->bindEditorListener([m] { m->onCancelButtonClicked(); });
    m->buildingInUpgradeDeleteButton = &cancel->gameObject();
    m->buildingTimeGemButton = SmartButton::build(*head, "GemFinish");
    m->buildingTimeGemButton->bindEditorListener([m] { m->gemFinishBuilding(); });
    // Placed under the gem button, so that the price disappears together with it for buildings
    // that cannot be finished with gems.
    m->buildingTimeGemCost = SmartText::build(m->buildingTimeGemButton->gameObject(), "GemCost", "");
    m->noBuildingBeingBuiltParent = UiBuild::object(*queue, "NoBuildingBeingBuilt");
    SmartText::build(*m->noBuildingBeingBuiltParent, "Text", "§nobuildinginqueue§");
    // The slots need a parent of their own, because redisplayQueue() clears its children at each
    // pass; the head panel has to stay outside it.
    m->queueElementParent = UiBuild::object(*queue, "Slots");
    engine::GameObject* total = UiBuild::object(*queue, "TotalTime");
    m->totalTimeLeft = SmartText::build(*total, "Value", "");

    // The frame: the bonuses a line, the cards a grid in their scroll view, the queue below.
    UiBuild::listRow(*bonuses);
    UiBuild::grid(*content);
    UiBuild::listRow(*head);
    UiBuild::grid(*m->queueElementParent);
    UiBuild::menuFrame(*root, "§menu-title-townhall§", [m] { m->close(); });

    // The upgrade pop-up, over everything else.
    m->popUpUpgradeWindow = UiBuild::object(*root, "UpgradePopup");
    place(m->popUpUpgradeWindow, 0.f, 0.f, 700.f, 600.f);
    engine::GameObject* popup = m->popUpUpgradeWindow;
    popup->addComponent<engine::Image>();
    m->popUpAnimator = popup->addComponent<engine::Animator>();
    // Registered under the constant that showPopup() fires each time it draws the pop-up.
    m->popUpAnimator->addParameter(OPEN_TRIGGER, engine::Animator::ParameterType::TRIGGER);
    m->popupBuildingIcon = UiBuild::object(*popup, "Icon")->addComponent<engine::Image>();
    m->popupBuildingIcon->raycastTarget = false;
    m->popupBuildingName = SmartText::build(*popup, "Name", "");
    m->popupBuildingTime = SmartText::build(*popup, "Time", "");
    m->currentLevel = SmartText::build(*popup, "CurrentLevel", "");
    m->upgradeToTextLA = SmartText::build(*popup, "NextLevel", "");
    // The grid is wrapped in an object of its own because showPopup() hides the grid's parent at
    // the last level, which takes the whole cost section away.
    engine::GameObject* costs = UiBuild::object(*popup, "Costs");
    m->costGrid = UiBuild::object(*costs, "Grid");
    m->upgradedStatGrid = UiBuild::object(*popup, "Gains");
    m->upgradeButton = SmartButton::build(*popup, "Upgrade");
    place(&m->upgradeButton->gameObject(), 0.f, -220.f, 240.f, 80.f);
    m->upgradeButton->bindEditorListener([m] { m->onUpgradeButtonClicked(); });
    m->maxxedOutIndicator = UiBuild::object(*popup, "MaxxedOut");
    auto* close = SmartButton::build(*popup, "Close");
    // With centred anchors, half of the 700 by 600 window is 350 by 300, and a button of 60 around
    // (320, 270) ends exactly at 350 and 300, flush with the corner.
    place(&close->gameObject(), 320.f, 270.f, 60.f, 60.f);
    close->bindEditorListener([m] { m->closePopup(); });
    // Stays hidden until showPopup() activates it; both refreshWaitingPopup() and onEnable() take
    // the active state as the sign that a building has been chosen.
    popup->setActive(false);
    UiBuild::popUpFrame(*popup, "§popup-title-building-upgrade§");

    root->setActive(false);
    return m;
}
