/*
 * Shows which units a city can train, which are in training, and turns presses into train or
 * cancel requests. redisplay rebuilds both button rows from the research tiers and the city's
 * buildings, and notes the types blocked by resources alone. update polls just those types and
 * rebuilds the row once one becomes payable, while UnitTrainController's event triggers a rebuild
 * for training changes. Button presses repeat the checks before anything is requested, as the
 * state may have moved on since the last rebuild.
 */
#include "menus/city/CityUnitManagementRow.h"

#include <algorithm>
#include <exception>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InGameCityMenus.h"
#include "world/actions/ResearchController.h"
#include "world/actions/UnitTrainController.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr const char* BUTTON_TEMPLATE = "PremiumCityRowUnitButton";

const ResearchController* research() {
    return InGameCityMenus::S ? InGameCityMenus::S->researchController : nullptr;
}

// These two types are exempt from the army size limit; the building and resource checks still
// apply to them.
bool isTrainingFree(PlayerEntityType t) {
    return t == PlayerEntityType::SETTLER || t == PlayerEntityType::WARLORD;
}

// Without a research controller the army counts as not full.
bool armyFull() {
    const ResearchController* r = research();
    return r && r->getUsedArmySize() >= r->getMaxArmySize();
}

// Gives -1 for a missing controller or a type outside the tier list. The sign is tested separately
// because a negative type turns into a huge size_t.
int32_t researchedTier(PlayerEntityType t) {
    const ResearchController* r = research();
    const auto i = static_cast<size_t>(t);
    return r && static_cast<int32_t>(t) >= 0 && i < r->researchedTiers.size() ? r->researchedTiers[i] : -1;
}

// The configuration lookup may throw for a series it lacks. buildingBusy and canPay pass that on,
// so their callers in this row run them inside a try block.
bool isNaval(PlayerEntityType t) {
    return ConfigManager::getUnitSeriesConfig(t).isNaval();
}

bool buildingBusy(const RealtimeCity& city, PlayerEntityType t) {
    return isNaval(t) ? city.isTrainingWaterUnit() : city.isTrainingLandUnit();
}

// Every cost of the type at my tier is covered by my global storages.
bool canPay(PlayerEntityType t) {
    const auto f = static_cast<float>(ConfigManager::getUnitCostFactor(t));
    // A storage equal to the cost is enough. With an amount of 50 and a factor of 2, 99 in storage
    // fails and 100 passes.
    for (const auto& cost : ConfigManager::getUnitConfig(t, researchedTier(t)).costs)
        if (ResourceManager::getGlobalResStorage(cost.resourceID) < cost.amount * f) return false;
    return true;
}

bool standsAtLevelOne(const RealtimeCity& city, BuildingType type) {
    const RealtimeCity::Building* b = city.getBuilding(type);
    // A building record at level 0 does not count as standing.
    return b && b->level >= 1;
}

std::string icon(PlayerEntityType t, int32_t tier) {
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    const auto* prefab = prefabs ? prefabs->getPlayerEntityPrefab(t, tier) : nullptr;
    return prefab ? prefab->icon : "";
}

}  // namespace

engine::GameObject* CityUnitManagementRow::addButton(engine::GameObject& parent, PlayerEntityType type,
                                                     int32_t tier) {
    engine::GameObject* b = parent.engine().instantiate(unitButtonPrefab, &parent);
    if (!b) return nullptr;
    b->setName(enumName(type));
    const std::string sprite = icon(type, tier);
    setSprite(childOf(b, BUTTON_ICON), sprite);
    setSprite(childOf(b, BUTTON_ICON_SHADOW), sprite);
    // Tiers count from 0 in the data and from 1 on screen: tier 0 shows as 1.
    setText(childOf(b, BUTTON_TIER), std::to_string(tier + 1));
    return b;
}

void CityUnitManagementRow::redisplay() {
    if (!showOnlyWithCity()) return;
    // The check above has just found the city, so this lookup can be dereferenced.
    const RealtimeCity& city = *getRc();
    setCityName(city);
    // Cleared before the loop fills it again; update and the click handler read this list, and
    // leftovers would make them treat old shortages as current.
    unitsWaitingForEnoughRes.clear();
    Utils::clearChildren(trainableUnitButtonRowParent, 0);
    const ResearchController* r = research();
    const bool full = armyFull();
    const auto types = r ? r->researchedTiers.size() : 0;
    for (size_t i = 0; i < types && trainableUnitButtonRowParent; ++i) {
        const auto t = static_cast<PlayerEntityType>(i);
        const int32_t tier = r->researchedTiers[i];
        if (tier < 0) continue;
        // A series the configuration lacks gets no button; the rest still show.
        try {
            if (!standsAtLevelOne(city, isNaval(t) ? BuildingType::HARBOR : BuildingType::BARRACKS)) continue;
            engine::GameObject* b = addButton(*trainableUnitButtonRowParent, t, tier);
            if (!b) return;
            if (auto* button = b->getComponent<SmartButton>())
                button->addOnClickListener([this, t] { onUnitTrainButtonClicked(t); });
            bool trainable = true;
            // The army limit and a busy building are tested before the resources. A type stopped
            // by either stays out of the waiting list, since more resources would not unblock it.
            if ((full && !isTrainingFree(t)) || buildingBusy(city, t)) {
                trainable = false;
            } else if (!canPay(t)) {
                unitsWaitingForEnoughRes.push_back(t);
                trainable = false;
            }
            // A blocked button changes its background but keeps its listener, so a press can still
            // tell the player the reason.
            if (!trainable) setSprite(childOf(b, BUTTON_BACKGROUND), notTrainableButtonBackground);
        } catch (const std::exception& e) {
            MyTaskManager::reportException(e);
        }
    }

    Utils::clearChildren(unitsInProgressRowParent, 0);
    int32_t most = 0;
    for (BuildingType place : {BuildingType::BARRACKS, BuildingType::HARBOR}) {
        const RealtimeCity::Building* building = city.getBuilding(place);
        if (!building || !building->productionplace) continue;
        const auto [type, start, tier] = *building->productionplace;
        try {
            // The two buildings train side by side, so the longest wait is shown: 3 rounds in the
            // barracks and 5 in the harbour give 5.
            if (r) most = std::max(most, r->getUnitTrainRoundsLeft(start, type, tier, *building));
        } catch (const std::exception& e) {
            MyTaskManager::reportException(e);
        }
        if (unitsInProgressRowParent)
            addButton(*unitsInProgressRowParent, type, std::max(researchedTier(type), 0));
    }
    // The cancel button, the round count and the training row all hang on this one value, so they
    // appear and vanish together.
    const bool training = most > 0;
    setActive(abortAllButton ? &abortAllButton->gameObject() : nullptr, training);
    setActive(parentOf(totalLeftTrainRounds), training);
    setActive(unitsInProgressRowParent, training);
    if (training) setText(totalLeftTrainRounds, std::to_string(most));
}

void CityUnitManagementRow::onUnitTrainButtonClicked(PlayerEntityType type) {
    const RealtimeCity* city = getRc();
    if (!city) return;
    // The limit and the building are checked against the current state, while the resource check
    // below relies on the list kept by redisplay and update.
    if (armyFull() && !isTrainingFree(type)) {
        warn("maxarmysizereached");
        return;
    }
    try {
        if (buildingBusy(*city, type)) {
            warn("unittrainbuildingalreadytraining");
            return;
        }
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
        return;
    }
    const auto& waiting = unitsWaitingForEnoughRes;
    if (std::find(waiting.begin(), waiting.end(), type) != waiting.end()) {
        warn("not_enough_resources");
        return;
    }
    if (InGameCityMenus::S && InGameCityMenus::S->unitTrainController)
        InGameCityMenus::S->unitTrainController->requestUnitTrain(realtimeCityId, type, researchedTier(type));
}

void CityUnitManagementRow::onCancelUnitTrainButtonClicked() {
    const RealtimeCity* city = getRc();
    if (!city || !InGameCityMenus::S || !InGameCityMenus::S->unitTrainController) return;
    for (BuildingType place : {BuildingType::HARBOR, BuildingType::BARRACKS}) {
        const RealtimeCity::Building* building = city->getBuilding(place);
        if (!building || !building->productionplace) continue;
        InGameCityMenus::S->unitTrainController->requestUnitTrainCancel(realtimeCityId, place);
        // Stops after the first request, so with both buildings training a second press is needed
        // for the barracks.
        return;
    }
}

void CityUnitManagementRow::update(float) {
    for (PlayerEntityType t : unitsWaitingForEnoughRes) {
        bool paid = false;
        try {
            paid = canPay(t);
        } catch (const std::exception& e) {
            MyTaskManager::reportException(e);
        }
        if (paid) {
            // redisplay clears and refills the vector this loop walks over, so the method must
            // return right after it.
            redisplay();
            return;
        }
    }
}

void CityUnitManagementRow::subscribe() {
    unitTrainUpdate = UnitTrainController::unitTrainUpdate.subscribe([this] { redisplay(); });
}

void CityUnitManagementRow::unsubscribe() {
    unitTrainUpdate.reset();
}

void CityUnitManagementRow::registerTemplates(engine::Engine& e, const std::string& rowTemplate) {
    auto& book = e.templates();
    // Each template is registered once per engine; a later call finds it present and leaves it
    // alone.
    if (!book.has(BUTTON_TEMPLATE))
        book.registerTemplate(BUTTON_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            root.addComponent<engine::Image>();
            root.addComponent<engine::Button>();
            root.addComponent<SmartButton>();
            // The children are created in the order of ButtonChild, background, icon, shadow,
            // tier, because addButton and redisplay address them by index.
            UiBuild::object(root, "Background")->addComponent<engine::Image>()->spriteName =
                "trainable_background";
            UiBuild::object(root, "Icon")->addComponent<engine::Image>();
            UiBuild::object(root, "IconShadow")->addComponent<engine::Image>();
            UiBuild::object(root, "Tier")->addComponent<engine::RichText>();
        });
    if (book.has(rowTemplate)) return;
    book.registerTemplate(rowTemplate, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        auto* row = root.addComponent<CityUnitManagementRow>();
        row->cityName = SmartText::build(root, "CityName", "");
        row->cityPopulation = SmartText::build(root, "Population", "");
        SmartButton* zoom = SmartButton::build(root, "ZoomOnCity");
        zoom->bindEditorListener([row] { row->zoomOnCity(); });
        row->trainableUnitButtonRowParent = UiBuild::object(root, "Units");
        row->unitButtonPrefab = BUTTON_TEMPLATE;
        row->trainableButtonBackground = "trainable_background";
        row->notTrainableButtonBackground = "not_trainable_background";
        row->unitsInProgressRowParent = UiBuild::object(root, "InTraining");
        // This wrapper is what redisplay shows and hides through parentOf, so the count and its
        // surroundings go together.
        engine::GameObject* rounds = UiBuild::object(root, "RoundsLeft");
        row->totalLeftTrainRounds = SmartText::build(*rounds, "Value", "");
        row->abortAllButton = SmartButton::build(root, "CancelTraining");
        row->abortAllButton->bindEditorListener([row] { row->onCancelUnitTrainButtonClicked(); });
    });
}
