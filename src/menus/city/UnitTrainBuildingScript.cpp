/*
 * Drives the unit training of a city building: it lists the unit series that fit the building,
 * shows one unit and tier in detail, and shows the unit in training. redisplay() rebuilds the
 * buttons from the research controller's tiers, then fills the details and the slot. Unit buttons,
 * tier arrows and the slot all lead to displayUnitDetails(), which sets selectedUnit and
 * selectedTier, and the train request reads these two. Training and cancelling only send requests;
 * the screen changes when unitTrainUpdate fires, which the menu hears while enabled.
 * buildWidgets() creates the templates and widgets the other methods fill, and relies on fixed
 * child positions and parents.
 */
#include "menus/city/UnitTrainBuildingScript.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/MenuText.h"
#include "world/actions/ResearchController.h"
#include "world/actions/UnitTrainController.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using SeriesConfig = ConfigManager::PlayerEntitySeriesConfig;

// Put in front of a value and never closed, so it colours the rest of that text.
constexpr const char* SPECIAL_TAG = "<color=#FFE304>";
// The same yellow as the tag: 0xE3 is 227, and 227/255 = 0.8902; 0x04 is 4, and 4/255 = 0.0157.
const engine::Color SPECIAL_COLOUR{1.f, 0.8901961f, 0.015686275f, 1.f};
const engine::Color WHITE{1.f, 1.f, 1.f, 1.f};
// The last six unit series (pirates, bases, the city) never get a locked button.
constexpr int32_t UNLOCKABLE_TAIL = 6;

// Fallback names for when the UI storage is absent or has no name; the unit button's gets the age
// appended when it is registered.
constexpr const char* UNIT_BUTTON_TEMPLATE = "UnitButton";
constexpr const char* LOCKED_TEMPLATE = "LockedUnitButton";
constexpr const char* COST_TEMPLATE = "ResourceCostElement";

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

const ResearchController* research() {
    return InGameCityMenus::S ? InGameCityMenus::S->researchController : nullptr;
}

// Gives -1 for an unresearched series, and also for a missing controller or a type outside the
// table. Callers that need a tier to show clamp the result to 0.
int32_t researchedTier(PlayerEntityType t) {
    const ResearchController* r = research();
    const auto i = static_cast<size_t>(t);
    return r && static_cast<int32_t>(t) >= 0 && i < r->researchedTiers.size() ? r->researchedTiers[i] : -1;
}

int32_t currentRound() {
    return LoadedWorld::currentRound();
}

// Free of the army limit, not of costs: these two can be trained with a full army, and their
// details hide the army size.
bool isTrainingFree(PlayerEntityType t) {
    return t == PlayerEntityType::SETTLER || t == PlayerEntityType::WARLORD;
}

void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

engine::GameObject* parentOf(SmartText* t) {
    return t ? t->gameObject().parent() : nullptr;
}

// Templates belong to the engine and not to one menu, so a name that is already registered keeps
// its first builder.
void registerOnce(engine::Engine& e, const std::string& name, engine::Templates::Builder build) {
    if (!e.templates().has(name)) e.templates().registerTemplate(name, std::move(build));
}

// A stat row: a label and its value, both under the row.
SmartText* statRow(engine::GameObject& parent, const std::string& name, SmartText** label) {
    // The row exists so that label and value can be hidden together through parentOf() on either
    // of them.
    engine::GameObject* row = UiBuild::object(parent, name);
    *label = SmartText::build(*row, "Label", "");
    return SmartText::build(*row, "Value", "");
}

// Null for a missing object or an index out of range, so callers can test the result instead of
// the child count.
engine::GameObject* childOf(engine::GameObject* o, int32_t i) {
    return o && i >= 0 && i < o->childCount() ? o->child(i) : nullptr;
}

// An empty string stands for a missing list or an index outside it.
std::string entry(const std::vector<std::string>* list, int32_t i) {
    if (list && i >= 0 && static_cast<size_t>(i) < list->size()) return (*list)[static_cast<size_t>(i)];
    return "";
}

// The badge depends on the age the tier belongs to, not on the tier itself, so several tiers can
// share one.
std::string tierBadge(int32_t level, PlayerEntityType t) {
    return entry(ui() ? &ui()->tierBadges : nullptr,
                 static_cast<int32_t>(ConfigManager::getZeitalter(level, t)));
}

std::string unitIcon(PlayerEntityType t, int32_t level) {
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    const auto* prefab = prefabs ? prefabs->getPlayerEntityPrefab(t, level) : nullptr;
    return prefab ? prefab->icon : "";
}

// Tiers count from 0 in the data and from 1 on screen: level 0 reads "TIER 1".
std::string tierLine(int32_t level) {
    return "TIER " + std::to_string(level + 1);
}

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int64_t roundWhole(float v) {
    return static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(v)));
}

// Points into the configuration tables, or is null when the player's civilization index lies
// outside them.
const ConfigManager::Civilization::SpecialUnit* mySpecialUnit() {
    const int32_t civ = PlayerManager::getMyself().civ;
    const auto& civs = ConfigManager::tables().civs;
    if (civ < 0 || static_cast<size_t>(civ) >= civs.size()) return nullptr;
    return &civs[static_cast<size_t>(civ)].specialUnit;
}

// Both must match: the series and one of the listed tiers. The same unit at a tier not in the list
// is an ordinary one.
bool isSpecial(PlayerEntityType t, int32_t level) {
    const auto* s = mySpecialUnit();
    return s && s->unitType == t &&
           std::find(s->tierList.begin(), s->tierList.end(), level) != s->tierList.end();
}

// Confines a failing step: the exception is reported and the caller goes on with its next step.
// What the step changed before it threw stays changed, and exceptions not derived from
// std::exception pass through.
template <class F>
void reportingFailures(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

}  // namespace

// Looked up at each call instead of being stored, so it follows the selected city. Null without a
// city.
RealtimeCity::Building* UnitTrainBuildingScript::getBuilding() const {
    RealtimeCity* city = selectedCity();
    return city ? city->getBuilding(type) : nullptr;
}

// The order matters: the army limit comes first because the details read it, then the researched
// buttons, which may set the default selection, then the locked ones behind them, and last the
// details and the slot.
void UnitTrainBuildingScript::redisplay() {
    InnerCityMenu::redisplay();
    const ResearchController* r = research();
    if (!r || !selectedCity()) return;

    // A used size equal to the maximum already counts as full: 50 of 50 is red, 49 of 50 green.
    // displayUnitDetails() uses the flag to disable training.
    const int32_t used = r->getUsedArmySize(), most = r->getMaxArmySize();
    maxArmySizeReached = used >= most;
    bool misfit = false;
    const char* line =
        maxArmySizeReached ? " <color=red>({0}/{1})</color>" : " <color=green>({0}/{1})</color>";
    setText(armySizeText, MenuText::get("armysize") + LanguageStorage::format(line, {used, most}, misfit));

    // The frame sits inside a button: out first, or it would go with the button.
    if (selectedUnitFrame) {
        selectedUnitFrame->setActive(false);
        selectedUnitFrame->setParent(&gameObject(), false);
    }
    engine::Engine* e = engine::Engine::current();
    for (engine::GameObject* b : trainUnitButtons)
        if (e && b) e->destroy(b);
    trainUnitButtons.clear();

    // Signed on purpose, because the bound of the locked loop below can drop under zero.
    const auto types = static_cast<int32_t>(r->researchedTiers.size());
    for (int32_t i = 0; i < types; ++i) {
        const auto t = static_cast<PlayerEntityType>(i);
        const int32_t tier = r->researchedTiers[static_cast<size_t>(i)];
        // A negative tier means not researched; such series are left to the second loop.
        if (tier < 0) continue;
        // A series the configuration or the templates lack gets no button; the rest still show.
        reportingFailures([&] {
            // Ships show only in the harbour and land units only outside it. The return leaves the
            // lambda, not redisplay().
            if (ConfigManager::getUnitSeriesConfig(t).isNaval() != isHarbor()) return;
            addResearchedButton(t, tier);
            // Reached only when the button was made, so the default is the first researched series
            // that has one. An existing selection is kept.
            if (selectedUnit == PlayerEntityType::NONE) selectedUnit = t;
        });
    }
    // Only researched buttons exist at this point. A selected locked unit gets its frame later,
    // when displayUnitDetails() places the frame again.
    selectedUnitFrameAdjust();
    // With 20 series this visits 0 to 13; with six or fewer the bound is negative and the loop
    // does not run.
    for (int32_t i = 0; i <= types - 1 - UNLOCKABLE_TAIL; ++i) {
        const auto t = static_cast<PlayerEntityType>(i);
        if (r->researchedTiers[static_cast<size_t>(i)] >= 0) continue;
        reportingFailures([&] {
            if (ConfigManager::getUnitSeriesConfig(t).isNaval() == isHarbor()) addLockedButton(t);
        });
    }

    // Details return to the highest researched tier on each redisplay, even if the player had
    // stepped down to a lower one. A locked unit shows tier 0.
    if (selectedUnit != PlayerEntityType::NONE)
        reportingFailures(
            [&] { displayUnitDetails(selectedUnit, std::max(researchedTier(selectedUnit), 0)); });
    // Wrapped on its own, so the slot is still filled when the details fail.
    reportingFailures([&] { redisplaySlot(); });
}

// Name, icon and template are all looked up before the button is instantiated, so an exception on
// the way leaves no half-filled button in the grid.
void UnitTrainBuildingScript::addResearchedButton(PlayerEntityType t, int32_t tier) {
    const SeriesConfig& series = ConfigManager::getUnitSeriesConfig(t);
    const std::string name = series.getTranslatedName(tier);
    const std::string icon = unitIcon(t, tier);
    if (!unitButtonGrid) return;
    const int32_t age = static_cast<int32_t>(ConfigManager::getZeitalter(tier, t));
    const std::string templ = entry(ui() ? &ui()->unitButtons : nullptr, age);
    engine::Engine& e = unitButtonGrid->engine();
    // Caught in redisplay(), so a missing template costs this one button and not the list.
    if (templ.empty() || !e.templates().has(templ))
        throw std::out_of_range("no unit button template for age " + std::to_string(age));
    engine::GameObject* b = e.instantiate(templ, unitButtonGrid);
    // selectedUnitFrameAdjust() finds the button by this name, so it must stay the enum name of
    // the type.
    b->setName(enumName(t));
    trainUnitButtons.push_back(b);
    // Children are addressed by position, so these indices and the template made in buildWidgets()
    // must change together.
    if (auto* label =
            childOf(b, BUTTON_NAME) ? childOf(b, BUTTON_NAME)->getComponent<engine::RichText>() : nullptr)
        label->text = name;
    engine::Image* image =
        childOf(b, BUTTON_ICON) ? childOf(b, BUTTON_ICON)->getComponent<engine::Image>() : nullptr;
    if (image) image->spriteName = icon;
    if (auto* button = b->getComponent<SmartButton>())
        button->addOnClickListener([this, t] { onUnitSelected(t); });
    const bool special = isSpecial(t, tier);
    setActive(childOf(b, BUTTON_SPECIAL), special);
    // No branch is needed to take the tint away, since each redisplay makes new buttons from the
    // template.
    if (special && image) image->color = SPECIAL_COLOUR;
}

// Uses the name of tier 0, as no tier is researched yet. The button can still be clicked and shows
// that tier's details, where training stays disabled.
void UnitTrainBuildingScript::addLockedButton(PlayerEntityType t) {
    const std::string name = ConfigManager::getUnitSeriesConfig(t).getTranslatedName(0);
    if (!unitButtonGrid) return;
    engine::Engine& e = unitButtonGrid->engine();
    const std::string templ =
        ui() && !ui()->lockedUnitButton.empty() ? ui()->lockedUnitButton : LOCKED_TEMPLATE;
    if (!e.templates().has(templ)) throw std::out_of_range("no locked unit button template");
    engine::GameObject* b = e.instantiate(templ, unitButtonGrid);
    b->setName(enumName(t));
    trainUnitButtons.push_back(b);
    // The name is the first child of the locked template, which has no icon or frame anchor of its
    // own.
    if (auto* label = childOf(b, 0) ? childOf(b, 0)->getComponent<engine::RichText>() : nullptr)
        label->text = name;
    if (auto* button = b->getComponent<SmartButton>())
        button->addOnClickListener([this, t] { onUnitSelected(t); });
}

// Takes the frame off its old button first and hides it, so it stays hidden under the menu when no
// button matches the selection.
void UnitTrainBuildingScript::selectedUnitFrameAdjust() {
    if (!selectedUnitFrame) return;
    selectedUnitFrame->setActive(false);
    selectedUnitFrame->setParent(&gameObject(), false);
    if (selectedUnit == PlayerEntityType::NONE) return;
    const std::string name = enumName(selectedUnit);
    for (engine::GameObject* b : trainUnitButtons) {
        engine::GameObject* anchor = childOf(b, BUTTON_FRAME_ANCHOR);
        // Locked buttons built from the template in this file have a single child, so they offer
        // no anchor and are passed over.
        if (!b || b->name() != name || !anchor) continue;
        selectedUnitFrame->setParent(anchor, false);
        selectedUnitFrame->setActive(true);
        return;
    }
}

// The production place holds at most one unit, so the slot has two states: empty, or one unit with
// its progress. Each state sets the shared widgets itself, because they are reused between calls.
void UnitTrainBuildingScript::redisplaySlot() {
    RealtimeCity::Building* building = getBuilding();
    engine::GameObject* slotIcon = childOf(unitSlot, 0);
    const bool training = building && building->productionplace;
    if (!training) {
        // The tier text needs no call of its own: it sits under the badge and disappears with it.
        setActive(unitInTrainingTierBadge ? &unitInTrainingTierBadge->gameObject() : nullptr, false);
        setActive(unitNameText2 ? &unitNameText2->gameObject() : nullptr, false);
        setActive(unitBeingBuiltTimeCost, false);
        setActive(deleteUnitButton, false);
        setActive(slotIcon, false);
        setText(runningTrainingStatus, MenuText::get("empty"));
        if (trainingProgressSlider) trainingProgressSlider->setValueWithoutNotify(0.f);
        return;
    }
    // The unit, the round its training started and its tier.
    const auto [u, s, k] = *building->productionplace;
    setActive(slotIcon, true);
    if (auto* image = slotIcon ? slotIcon->getComponent<engine::Image>() : nullptr)
        image->spriteName = unitIcon(u, k);
    setActive(unitNameText2 ? &unitNameText2->gameObject() : nullptr, true);
    setText(unitNameText2, ConfigManager::getUnitSeriesConfig(u).getTranslatedName(k));
    if (unitInTrainingTierBadge) {
        unitInTrainingTierBadge->gameObject().setActive(true);
        unitInTrainingTierBadge->spriteName = tierBadge(k, u);
    }
    setText(unitInTrainingTierText, tierLine(k));
    const ResearchController* r = research();
    // At least one round is shown, also without a research controller. This keeps the divisor
    // below above zero when training started in the current round.
    const int32_t left = std::max(r ? r->getUnitTrainRoundsLeft(s, u, k, *building) : 1, 1);
    const int32_t now = currentRound();
    // Rounds passed over the whole duration: started in round 10, now round 12 with 3 left gives 2
    // / 5 = 0.4.
    if (trainingProgressSlider)
        trainingProgressSlider->setValueWithoutNotify(static_cast<float>(now - s) /
                                                      static_cast<float>(now + left - s));
    const LocalMe& me = PlayerManager::getMyself();
    const auto cities = static_cast<int32_t>(me.realtimeCities.size());
    // A settler cannot be cancelled while used settler size and cities add up to 2 or less. With
    // one city and a used size of 1 the sum is 2 and the button hides; with two cities it is 3 and
    // the button shows.
    setActive(deleteUnitButton, !(u == PlayerEntityType::SETTLER && me.usedSettlersize + cities <= 2));
    setText(runningTrainingStatus, MenuText::get("intraining") + "...");
    setActive(unitBeingBuiltTimeCost, true);
    setText(timeCostStaticStat, std::to_string(left) + " " + MenuText::get("round(s)"));
}

// Makes the given unit and tier the selection and refreshes all that depends on it: texts, model,
// costs, frame and train button. Both configuration lookups come before the selection is assigned,
// so an exception from them leaves the old selection in place.
void UnitTrainBuildingScript::displayUnitDetails(PlayerEntityType t, int32_t level) {
    const SeriesConfig& series = ConfigManager::getUnitSeriesConfig(t);
    const auto& config = ConfigManager::getUnitConfig(t, level);
    // Must be computed before the two assignments below, or it would always be true.
    const bool same = t == selectedUnit && level == selectedTier;
    selectedUnit = t;
    selectedTier = level;
    const int32_t researched = researchedTier(t);

    setText(selectedTierText, tierLine(level));
    // The upper end is the highest researched tier. With tier 2 researched, level 1 shows both
    // arrows and level 2 only the lower one; for a locked unit at level 0 neither shows, and the
    // whole tier row hides.
    const bool up = level<std::max(researched, 0), down = level> 0;
    if (increaseTierButton) increaseTierButton->gameObject().setActive(up);
    if (decreaseTierButton) decreaseTierButton->gameObject().setActive(down);
    setActive(parentOf(selectedTierText), up || down);
    setActive(parentOf(armySizeText), !isTrainingFree(t));

    Utils::clearChildren(unitCostGrid, 0);
    costObjects.clear();
    // The model is replaced only for another unit or tier, or when none is there. A refresh caused
    // by changed resources therefore keeps the model and its current angle.
    if (rotatingUnitShow && (!same || rotatingUnitShow->childCount() == 0)) {
        Utils::clearChildren(rotatingUnitShow, 0);
        const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
        const auto* prefab = prefabs ? prefabs->getPlayerEntityPrefab(t, level) : nullptr;
        engine::Engine& e = rotatingUnitShow->engine();
        if (prefab && e.templates().has(prefab->singleUnit)) {
            engine::GameObject* model = e.instantiate(prefab->singleUnit, rotatingUnitShow);
            const float f = prefab->singleUnitScaleFactor;
            model->transform().localScale = {f, f, f};
        }
        // Each new model starts from the same angle, whatever turn the previous one had.
        rotatingUnitShow->transform().setLocalEulerAngles({0.f, 180.f, 0.f});
    }

    setText(unitTierText, tierLine(level));
    if (unitTierBadge) unitTierBadge->spriteName = tierBadge(level, t);
    setText(unitDescriptionTextla, series.getTranslatedDesc(level));
    if (unitMenuIcon) unitMenuIcon->spriteName = unitIcon(t, level);
    setText(unitMenuName, series.getTranslatedName(level));
    setText(unitMenuType, series.getTranslatedUnitGroup());

    // Each stat row is hidden through the parent of one of its texts, so the values can be filled
    // below without regard to which rows show.
    setActive(parentOf(meleeDamageTextLa), series.ismilitary);
    setActive(parentOf(healthTextLa), series.ismilitary);
    setActive(parentOf(rangedDamageTextLa), series.israngeattack);
    setActive(parentOf(unitAttackRangeMenuText), series.israngeattack);
    setActive(parentOf(collectTextLA), series.isHunter());
    // Narrower than the row above: the local and strategic yields need the type HUNTER itself,
    // while the collect row follows isHunter().
    setActive(localResStat, series.type == PlayerEntityType::HUNTER);
    setActive(strategicResStat, series.type == PlayerEntityType::HUNTER);
    setActive(parentOf(capacityTextLA), series.isTransporter());

    const auto* s = mySpecialUnit();
    const bool special = isSpecial(t, level);
    // Applies the civilization's bonus to a special unit and colours the result. A bonus of 0.25
    // on 50 gives 62.5, which rounds to 62; a bonus of 0 leaves the plain number uncoloured.
    const auto boosted = [&](float bonus, int32_t value) {
        if (special && bonus > 0.f)
            return SPECIAL_TAG + std::to_string(roundWhole((bonus + 1.f) * static_cast<float>(value)));
        return std::to_string(value);
    };
    setText(unitMeleeDamageMenuText, boosted(s ? s->damage_bonus : 0.f, config.damage));
    setText(unitRangedDamgeMenuText, boosted(s ? s->damage_bonus : 0.f, config.rangedamage));
    setText(unitHealthMenuText, boosted(s ? s->hp_bonus : 0.f, config.hp));
    setText(unitAttackRangeMenuText, std::to_string(config.attackrange));
    setText(unitMovementMenuText, std::to_string(config.range));

    RealtimeCity::Building* building = getBuilding();
    const ResearchController* r = research();
    // Calculated as if training began in the current round. Without a building or a controller the
    // text keeps its last value.
    if (building && r)
        setText(timeNeededToTrainUnit,
                std::to_string(r->getUnitTrainRoundsLeft(currentRound(), t, config.tier, *building)) + " " +
                    MenuText::get("round(s)"));
    // This image is reused for every unit, so the tint of a special one has to be taken back to
    // white.
    if (unitMenuIcon) unitMenuIcon->color = special ? SPECIAL_COLOUR : WHITE;

    // Yields of hunters and fisher boats.
    const float productionBonus = special && s ? s->productionBonus : 0.f;
    // Yields are rounded at each stage, not once at the end. A rate of 10 with a bonus of 0.25
    // gives 12.5 and so 12; a research factor of 1.5 at happiness factor 1 makes 18, where
    // rounding only at the end would give 19.
    const float c =
        static_cast<float>(roundWhole((productionBonus + 1.f) * static_cast<float>(config.collectrate)));
    // Ships use the fisher research and all others the hunter research; without a controller the
    // factor is neutral.
    const float f = !r ? 1.f
                       : (series.isNaval() ? r->getFisherProductionFactorFromResearch()
                                           : r->getHunterProductionFactorFromResearch());
    const float o = static_cast<float>(roundWhole(c * f * ResourceManager::getResourceHappinessFactor()));
    const std::string p = special && s && s->productionBonus > 0.f ? SPECIAL_TAG : "";
    const auto& globalInfos = ConfigManager::tables().extraGlobalResInfos;
    const auto& localInfos = ConfigManager::tables().extraLocalResInfos;
    const auto rate = [&](float multiplier) { return p + std::to_string(roundWhole(multiplier * o)) + "/h"; };
    // The first global entry feeds the gold text and the second the strategic one. A table that is
    // too short leaves the text as it was.
    if (!globalInfos.empty()) setText(goldResRate, rate(globalInfos[0].huntermultiplier));
    if (!localInfos.empty()) setText(localResRate, rate(localInfos[0].huntermultiplier));
    if (globalInfos.size() > 1) setText(strategicResRate, rate(globalInfos[1].huntermultiplier));
    setText(unitCapacityText, std::to_string(config.transportsize));

    // Counted anew with the cost elements. update() compares this number with countUnpaidCosts(),
    // so the two loops must apply the same factor and the same comparison.
    waitingForResourcesCount = 0;
    const auto m = static_cast<float>(ConfigManager::getUnitCostFactor(selectedUnit));
    const UiStorage* u = ui();
    for (const auto& cost : config.costs) {
        if (!unitCostGrid) break;
        engine::Engine& e = unitCostGrid->engine();
        const std::string templ =
            u && !u->resourceCostElement.empty() ? u->resourceCostElement : COST_TEMPLATE;
        if (!e.templates().has(templ)) break;
        engine::GameObject* element = e.instantiate(templ, unitCostGrid);
        costObjects.push_back(element);
        if (auto* image = element->getComponentInChildren<engine::Image>())
            image->spriteName =
                entry(u ? &u->globalResourceSprites : nullptr, static_cast<int32_t>(cost.resourceID));
        auto* label = element->getComponentInChildren<engine::RichText>();
        if (label) label->text = Utils::roundValue(cost.amount * m, true);
        // Having exactly the amount is enough: a cost of 100 at factor 1.5 is 150, and a storage
        // of 150 pays it.
        if (ResourceManager::getGlobalResStorage(cost.resourceID) < cost.amount * m) {
            ++waitingForResourcesCount;
            if (label && u) label->color = u->cannotAffordCostColor;
        }
    }

    // Comes after the selection was assigned, since the frame is placed by selectedUnit.
    selectedUnitFrameAdjust();
    const bool busy = building && building->productionplace;
    // All must hold: every cost is covered, the series is researched, the building trains nothing,
    // and the army has room unless the unit is exempt from the limit.
    if (trainButton)
        trainButton->setInteractable(waitingForResourcesCount == 0 && researched >= 0 && !busy &&
                                     (!maxArmySizeReached || isTrainingFree(t)));
}

// Repeats the affordability test of displayUnitDetails() without touching widgets, which lets
// update() call it every frame.
int32_t UnitTrainBuildingScript::countUnpaidCosts() const {
    const auto& config = ConfigManager::getUnitConfig(selectedUnit, selectedTier);
    const auto m = static_cast<float>(ConfigManager::getUnitCostFactor(selectedUnit));
    int32_t n = 0;
    for (const auto& cost : config.costs)
        if (ResourceManager::getGlobalResStorage(cost.resourceID) < cost.amount * m) ++n;
    return n;
}

// An unset hook allows every unit. A blocked one leaves before the sound and the selection, so the
// menu stays as it was.
void UnitTrainBuildingScript::onUnitSelected(PlayerEntityType t) {
    if (hooks.isUnitTrainAllowed && !hooks.isUnitTrainAllowed(t)) {
        if (hooks.showTutorialBlockedFeatureWarning) hooks.showTutorialBlockedFeatureWarning();
        return;
    }
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->unitSelectBarracks);
    reportingFailures([&] { displayUnitDetails(t, std::max(researchedTier(t), 0)); });
}

// Has no limit of its own: displayUnitDetails() hides this arrow once the highest researched tier
// is shown.
void UnitTrainBuildingScript::increaseSelectedUnitTier() {
    reportingFailures([&] { displayUnitDetails(selectedUnit, selectedTier + 1); });
}

// The lower end is kept the same way, by hiding the arrow at tier 0.
void UnitTrainBuildingScript::decreaseSelectedUnitTier() {
    reportingFailures([&] { displayUnitDetails(selectedUnit, selectedTier - 1); });
}

// Shows the trained unit at the tier it is trained at, which can be below the highest researched
// one. This also makes it the selection for the next training.
void UnitTrainBuildingScript::displayUnitstatsInSlot() {
    const RealtimeCity::Building* building = getBuilding();
    if (!building || !building->productionplace) return;
    const auto [u, s, k] = *building->productionplace;
    // Copied by name because lambdas cannot capture structured bindings before C++20.
    reportingFailures([&, u = u, k = k] { displayUnitDetails(u, k); });
}

// Checks neither costs nor army size; the train button's interactable state, set by
// displayUnitDetails(), covers these. Nothing is redrawn here, as the menu waits for
// unitTrainUpdate.
void UnitTrainBuildingScript::onTrainButtonPressed() {
    // NONE remains while no researched series fits this building and the player has picked no
    // other unit.
    if (selectedUnit == PlayerEntityType::NONE) {
        MyTaskManager::reportException(std::runtime_error("tatsächlich, es kann none sein"));
        return;
    }
    const RealtimeCity* city = selectedCity();
    if (city && InGameCityMenus::S && InGameCityMenus::S->unitTrainController)
        InGameCityMenus::S->unitTrainController->requestUnitTrain(city->i, selectedUnit, selectedTier);
}

// City and building type are enough to name the training, since a building holds only one. During
// a tutorial the warning replaces the request.
void UnitTrainBuildingScript::onCancelButtonPressed() {
    if (hooks.inAnyTutorial && hooks.inAnyTutorial()) {
        if (hooks.showTutorialBlockedFeatureWarning) hooks.showTutorialBlockedFeatureWarning();
        return;
    }
    const RealtimeCity* city = selectedCity();
    if (city && InGameCityMenus::S && InGameCityMenus::S->unitTrainController)
        InGameCityMenus::S->unitTrainController->requestUnitTrainCancel(city->i, type);
}

void UnitTrainBuildingScript::onEnable() {
    InnerCityMenu::onEnable();
    // Must come before redisplay(), which reads the selection, so that the menu opens on the unit
    // in training. With an empty slot the earlier selection stays.
    if (const RealtimeCity::Building* building = getBuilding(); building && building->productionplace)
        selectedUnit = std::get<0>(*building->productionplace);
    reportingFailures([this] { redisplay(); });
    // The inner guard keeps a failing redisplay from throwing into whoever fires the event.
    unitTrainUpdate = UnitTrainController::unitTrainUpdate.subscribe(
        [this] { reportingFailures([this] { redisplay(); }); });
}

void UnitTrainBuildingScript::onDisable() {
    InnerCityMenu::onDisable();
    // Ends the subscription, so a closed menu does not rebuild its buttons on training changes.
    unitTrainUpdate.reset();
}

// Works only while a shown cost is unpaid. When the number changes, for example from 2 to 1, the
// details are redrawn, which recolours the costs and may enable the train button.
void UnitTrainBuildingScript::update(float) {
    if (waitingForResourcesCount <= 0 || selectedUnit == PlayerEntityType::NONE) return;
    reportingFailures([this] {
        if (countUnpaidCosts() != waitingForResourcesCount) displayUnitDetails(selectedUnit, selectedTier);
    });
}

// One researched naval series is enough. Without any, or without a research controller, a warning
// toast appears and the harbour stays shut.
bool HarborBuilding::isAllowedToOpen() {
    if (const ResearchController* r = research()) {
        const auto& tiers = r->researchedTiers;
        for (size_t i = 0; i < tiers.size(); ++i) {
            if (tiers[i] < 0) continue;
            // Stays false when the lookup throws, so a series that cannot be read is skipped and
            // the search goes on.
            bool naval = false;
            reportingFailures([&] {
                naval = ConfigManager::getUnitSeriesConfig(static_cast<PlayerEntityType>(i)).isNaval();
            });
            if (naval) return true;
        }
    }
    if (G::S && G::S->toastManager)
        G::S->toastManager->postWarningMessage(MenuText::get("researchanyshipfirst"));
    return false;
}

// Registers the templates first, since redisplay() instantiates them by name, then creates the
// widgets and ties their clicks to the menu's methods. Several parents created here exist only so
// that a group can be hidden as one.
void UnitTrainBuildingScript::buildWidgets(UnitTrainBuildingScript& m) {
    engine::GameObject& root = m.gameObject();
    engine::Engine& e = root.engine();
    // One unit-button template per age: name, frame anchor, icon, special marker.
    const UiStorage* u = ui();
    for (int32_t age = 0; age < 3; ++age) {
        const std::string name = entry(u ? &u->unitButtons : nullptr, age);
        // A name from the UI storage wins; otherwise the age completes the fallback, as in
        // "UnitButton0".
        registerOnce(e, name.empty() ? UNIT_BUTTON_TEMPLATE + std::to_string(age) : name,
                     [](engine::GameObject& b) {
                         b.addComponent<engine::RectTransform>();
                         b.addComponent<engine::Image>();
                         b.addComponent<engine::Button>();
                         b.addComponent<SmartButton>();
                         // Label and icon ignore raycasts so that they do not take the taps meant
                         // for the button beneath. The order of the four children is what
                         // addResearchedButton() and the frame rely on.
                         SmartText::build(b, "Name", "")->label()->raycastTarget = false;
                         UiBuild::object(b, "FrameAnchor");
                         UiBuild::object(b, "Icon")->addComponent<engine::Image>()->raycastTarget = false;
                         UiBuild::object(b, "Special");
                         UiBuild::tile(b);
                     });
    }
    registerOnce(e, u && !u->lockedUnitButton.empty() ? u->lockedUnitButton : LOCKED_TEMPLATE,
                 [](engine::GameObject& b) {
                     b.addComponent<engine::RectTransform>();
                     b.addComponent<engine::Image>();
                     b.addComponent<engine::Button>();
                     b.addComponent<SmartButton>();
                     // Has to be the first child, as addLockedButton() writes the name into child
                     // 0.
                     SmartText::build(b, "Name", "")->label()->raycastTarget = false;
                     UiBuild::tile(b);
                 });
    // Image and amount are found by component type, so their order is free here, unlike in the
    // button templates.
    registerOnce(e, u && !u->resourceCostElement.empty() ? u->resourceCostElement : COST_TEMPLATE,
                 [](engine::GameObject& c) {
                     c.addComponent<engine::RectTransform>();
                     UiBuild::object(c, "Image")->addComponent<engine::Image>();
                     SmartText::build(c, "Amount", "");
                 });

    // The listeners keep this pointer and run long after this function has returned, so the menu
    // has to live as long as its widgets.
    UnitTrainBuildingScript* s = &m;
    m.unitButtonGrid = UiBuild::object(root, "UnitButtons");
    UiBuild::grid(*m.unitButtonGrid);
    // Rests hidden under the root until a button is selected; selectedUnitFrameAdjust() then moves
    // it to that button's anchor.
    m.selectedUnitFrame = UiBuild::object(root, "SelectedUnitFrame");
    m.selectedUnitFrame->setActive(false);
    m.trainButton = SmartButton::build(root, "Train");
    m.trainButton->bindEditorListener([s] { s->onTrainButtonPressed(); });
    m.closeButton = SmartButton::build(root, "Close");
    m.closeButton->bindEditorListener([s] { s->close(); });
    m.rotatingUnitShow = e.createObject("RotatingUnitShow", &root);

    engine::GameObject* details = UiBuild::object(root, "Details");
    m.unitMenuName = SmartText::build(*details, "Name", "");
    m.unitMenuType = SmartText::build(*details, "Type", "");
    m.unitMenuIcon = UiBuild::object(*details, "Icon")->addComponent<engine::Image>();
    m.unitDescriptionTextla = SmartText::build(*details, "Description", "");
    m.unitTierText = SmartText::build(*details, "Tier", "");
    m.unitTierBadge = UiBuild::object(*details, "TierBadge")->addComponent<engine::Image>();
    // Text and both arrows share this row, so hiding the text's parent removes the whole tier
    // choice.
    engine::GameObject* tierRow = UiBuild::object(*details, "TierRow");
    m.selectedTierText = SmartText::build(*tierRow, "SelectedTier", "");
    m.increaseTierButton = SmartButton::build(*tierRow, "Increase");
    m.increaseTierButton->bindEditorListener([s] { s->increaseSelectedUnitTier(); });
    m.decreaseTierButton = SmartButton::build(*tierRow, "Decrease");
    m.decreaseTierButton->bindEditorListener([s] { s->decreaseSelectedUnitTier(); });

    m.unitHealthMenuText = statRow(*details, "Health", &m.healthTextLa);
    m.unitMeleeDamageMenuText = statRow(*details, "MeleeDamage", &m.meleeDamageTextLa);
    // Not kept in the menu, because the attack range row is reached through the parent of its
    // value.
    SmartText* rangeLabel = nullptr;
    m.unitRangedDamgeMenuText = statRow(*details, "RangedDamage", &m.rangedDamageTextLa);
    m.unitAttackRangeMenuText = statRow(*details, "AttackRange", &rangeLabel);
    // Not kept either: every unit shows its movement, so this row is never hidden.
    SmartText* movementLabel = nullptr;
    m.unitMovementMenuText = statRow(*details, "Movement", &movementLabel);
    m.unitCapacityText = statRow(*details, "Capacity", &m.capacityTextLA);
    // The gold rate lies directly in the row, while the local and strategic rates have objects of
    // their own and can be hidden one by one.
    engine::GameObject* collect = UiBuild::object(*details, "Collect");
    m.collectTextLA = SmartText::build(*collect, "Label", "");
    m.goldResRate = SmartText::build(*collect, "GoldRate", "");
    m.localResStat = UiBuild::object(*collect, "LocalStat");
    m.localResRate = SmartText::build(*m.localResStat, "Rate", "");
    m.strategicResStat = UiBuild::object(*collect, "StrategicStat");
    m.strategicResRate = SmartText::build(*m.strategicResStat, "Rate", "");
    m.timeNeededToTrainUnit = SmartText::build(*details, "TrainTime", "");
    m.unitCostGrid = UiBuild::object(*details, "Costs");
    // A parent just for the army size, since displayUnitDetails() hides the text's parent for
    // settlers and warlords.
    engine::GameObject* army = UiBuild::object(*details, "ArmySize");
    m.armySizeText = SmartText::build(*army, "Text", "");

    m.unitSlot = UiBuild::object(root, "Slot");
    // Must stay the first child of the slot, because redisplaySlot() takes child 0 as the icon.
    UiBuild::object(*m.unitSlot, "Icon")->addComponent<engine::Image>();
    auto* slotButton = m.unitSlot->addComponent<engine::Button>();
    // The subscription is stored in the menu so that the tap stays connected after this function
    // ends.
    m.slotTap = slotButton->onClick.subscribe([s] { s->displayUnitstatsInSlot(); });
    m.unitNameText2 = SmartText::build(*m.unitSlot, "Name", "");
    m.unitInTrainingTierBadge = UiBuild::object(*m.unitSlot, "TierBadge")->addComponent<engine::Image>();
    // Placed under the badge, which makes both appear and vanish together.
    m.unitInTrainingTierText = SmartText::build(m.unitInTrainingTierBadge->gameObject(), "Tier", "");
    // Holds the rounds text, so an empty slot hides it by hiding this object.
    m.unitBeingBuiltTimeCost = UiBuild::object(*m.unitSlot, "RoundsLeft");
    m.timeCostStaticStat = SmartText::build(*m.unitBeingBuiltTimeCost, "Text", "");
    m.trainingProgressSlider = UiBuild::object(*m.unitSlot, "Progress")->addComponent<engine::Slider>();
    m.runningTrainingStatus = SmartText::build(*m.unitSlot, "Status", "");
    SmartButton* cancel = SmartButton::build(*m.unitSlot, "Cancel");
    cancel->bindEditorListener([s] { s->onCancelButtonPressed(); });
    // Only the object is kept, as later code does no more than show or hide the button.
    m.deleteUnitButton = &cancel->gameObject();
}
