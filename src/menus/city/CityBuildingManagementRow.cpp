/*
 * Shows one city's buildings as buttons that order upgrades, along with its upgrade queue,
 * storages and bonus badges. The buttons are created once by init; redisplay then recomputes
 * queued counts, button states and the waiting list, and runs again when the building controller
 * reports this city. Between those calls update refreshes times and storages and triggers a
 * redisplay once a waiting type can be ordered. Clicks send requests to the controller and leave
 * the city data alone. The cached counts must match the queue before isMaxed or canPayNext is
 * asked, because both add them to the building's level.
 */
#include "menus/city/CityBuildingManagementRow.h"

#include <algorithm>
#include <exception>

#include "account/G.h"
#include "core/app/UiStorage.h"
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
#include "menus/city/ShopMenu.h"
#include "world/actions/BuildingController.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using LevelConfig = ConfigManager::BuildingConfig::BuildingLevelConfig;

// Rests on WALL having the highest value of the enum. A type placed after it would get neither a
// button nor a queue count.
constexpr int32_t BUILDING_TYPES = static_cast<int32_t>(BuildingType::WALL) + 1;
// Keys into the engine's template book: registerTemplates registers under these names, and each
// row stores them as its prefab names.
constexpr const char* BUTTON_TEMPLATE = "PremiumCityRowBuildingButton";
constexpr const char* QUEUE_TEMPLATE = "PremiumCityRowBuildingInProgress";
constexpr const char* BONUS_TEMPLATE = "PremiumCityRowTileBonus";

// Null while the global object or its storage is absent; entry then answers with an empty sprite
// name.
const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

// The pointer to member lets one function serve the building, local resource and global resource
// lists. An index outside the chosen list gives an empty string instead of a read past its end.
std::string entry(const std::vector<std::string> UiStorage::*list, int32_t index) {
    const UiStorage* u = ui();
    if (!u || index < 0 || static_cast<size_t>(index) >= (u->*list).size()) return "";
    return (u->*list)[static_cast<size_t>(index)];
}

// The configured level of the building; null for one the configuration lacks, so that no level past
// the last one is ever read.
const LevelConfig* levelConfig(BuildingType type, int32_t level) {
    const auto& configs = ConfigManager::getBuildingConfigs();
    const auto t = static_cast<size_t>(type);
    if (static_cast<int32_t>(type) < 0 || t >= configs.size() || level < 0 ||
        static_cast<size_t>(level) >= configs[t].levels.size())
        return nullptr;
    // Points into the shared configuration; canPayNext uses it at once and does not keep it.
    return &configs[t].levels[static_cast<size_t>(level)];
}

// The entries start at level 0, so a count of 11 means a highest level of 10. An unknown type
// counts 0, which makes isMaxed true for it.
int32_t levelCount(BuildingType type) {
    const auto& configs = ConfigManager::getBuildingConfigs();
    const auto t = static_cast<size_t>(type);
    return static_cast<int32_t>(type) >= 0 && t < configs.size()
               ? static_cast<int32_t>(configs[t].levels.size())
               : 0;
}

// With a limit of 2, one running upgrade leaves room and two do not. The size is widened to a
// signed type so that the comparison does not mix signed and unsigned values.
bool queueHasRoom(const RealtimeCity& city) {
    return static_cast<int64_t>(city.buildingInUpgrade.size()) < ConfigManager::getMaxBuildingQueueLength();
}

// Turns a factor into its gain: 1.25 becomes +25%, and 1.001 becomes +0%. The plus sign is fixed,
// which fits because badges are made just for factors above 1.
std::string percent(float bonus) {
    return "+" + std::to_string(static_cast<int64_t>(Utils::roundHalfEven((bonus - 1.f) * 100.f))) + "%";
}

// A missing entry counts as 0, so two lists of different length can be added index by index.
float at(const std::vector<float>& list, size_t i) {
    return i < list.size() ? list[i] : 0.f;
}

void label(engine::GameObject& parent, const std::string& name) {
    UiBuild::object(parent, name)->addComponent<engine::RichText>();
}

}  // namespace

// The base init runs first because getRc is asked right after it. Children are appended in enum
// order and nothing is cleared, so the button row must be empty beforehand: redisplay finds the
// button of a type by its child index.
void CityBuildingManagementRow::init(int64_t cityId) {
    CityManagementRow::init(cityId);
    const RealtimeCity* city = getRc();
    if (!city || !buildingButtonRowParent) return;
    engine::Engine& e = buildingButtonRowParent->engine();
    for (int32_t t = 0; t < BUILDING_TYPES; ++t) {
        const auto type = static_cast<BuildingType>(t);
        engine::GameObject* b = e.instantiate(cityRowBuildingPrefab, buildingButtonRowParent);
        if (!b) return;
        const RealtimeCity::Building* building = city->getBuilding(type);
        if (!building) {
            // An empty slot keeps the buttons of the other types at their places.
            for (int32_t k = 0; k < b->childCount(); ++k) b->child(k)->setActive(false);
            // The object stays as a placeholder with its children hidden. Leaving it out would
            // shift the later types to wrong indexes. It also gets no click listener.
            continue;
        }
        // The type is captured by value, as the loop variable is gone by the time of a click.
        if (auto* button = b->getComponent<SmartButton>())
            button->addOnClickListener([this, type] { onUpgradeButtonClicked(type); });
        setSprite(childOf(b, BUTTON_ICON), entry(&UiStorage::buildingIcons, t));
        setText(childOf(b, BUTTON_LEVEL), std::to_string(building->level));
    }

    if (tileBonuses) {
        const auto& r = city->cityResources;
        // A factor of 1 or less gives no badge. Child 0 is the icon and child 1 the value, in the
        // order in which the bonus template creates them.
        auto badge = [&](float bonus, const std::string& sprite) {
            if (!(bonus > 1.f)) return;
            engine::GameObject* o = e.instantiate(tileBonusPrefab, tileBonuses);
            if (!o) return;
            setSprite(childOf(o, 0), sprite);
            setText(childOf(o, 1), percent(bonus));
        };
        // The two lists are added before the test: 1.1 and 0.15 make 1.25 and a badge of +25%. If
        // both entries are missing the sum is 0 and no badge appears.
        for (int32_t j = 0; j < LOCAL_RESOURCE_COUNT; ++j)
            badge(at(r.local_resource_boni, static_cast<size_t>(j)) +
                      at(r.local_resource_civ_boni, static_cast<size_t>(j)),
                  entry(&UiStorage::localResourceSprites, j));
        for (int32_t j = 0; j < GLOBAL_RESOURCE_COUNT; ++j)
            badge(at(r.global_resource_boni, static_cast<size_t>(j)) +
                      at(r.global_resource_civ_boni, static_cast<size_t>(j)),
                  entry(&UiStorage::globalResourceSprites, j));
    }
}

// Answers 0 while the cache is still empty, which is the state before the first redisplay.
int32_t CityBuildingManagementRow::queuedOf(BuildingType type) const {
    const auto t = static_cast<size_t>(type);
    return t < upgradeCountsCached.size() ? upgradeCountsCached[t] : 0;
}

// Tests the level that a new order would reach. With 11 configured levels, 0 to 10, a building at
// 8 with one queued would reach 10 and is not maxed; at 9 with one queued it would reach 11 and
// is. A missing building counts as maxed, so it is not offered for upgrade.
bool CityBuildingManagementRow::isMaxed(const RealtimeCity& city, BuildingType type) const {
    const RealtimeCity::Building* building = city.getBuilding(type);
    if (!building) return true;
    return building->level + queuedOf(type) + 1 >= levelCount(type);
}

// Prices the level after the queued ones: level 5 with two queued is checked against the costs of
// level 8. A cost equal to the stored amount can be paid, and a level without costs passes.
bool CityBuildingManagementRow::canPayNext(const RealtimeCity& city, BuildingType type) const {
    const RealtimeCity::Building* building = city.getBuilding(type);
    const LevelConfig* next = building ? levelConfig(type, building->level + queuedOf(type) + 1) : nullptr;
    if (!next) return false;
    for (const auto& cost : next->costs)
        if (cost.amount > city.getLocalResourceStorage(cost.resourceID)) return false;
    return true;
}

void CityBuildingManagementRow::redisplay() {
    // The dereference of getRc below depends on this check having passed.
    if (!showOnlyWithCity()) return;
    RealtimeCity& city = *getRc();
    setCityName(city);
    const bool queued = !city.buildingInUpgrade.empty();
    // Must come before the button loop, since queuedOf, isMaxed and canPayNext read the counts
    // that this call rebuilds.
    redisplayQueue(city);

    setActive(parentOf(totalLeftBuildTime), queued);
    setActive(abortAllButton ? &abortAllButton->gameObject() : nullptr, queued);
    bool gemable = false;
    // Gem finishing applies to the front entry of the queue, so that entry's type alone decides
    // whether the button is shown. With an empty queue, or a type missing from the configuration,
    // it stays hidden.
    if (queued) {
        const auto type = std::get<0>(city.buildingInUpgrade.front());
        const auto& configs = ConfigManager::getBuildingConfigs();
        const auto t = static_cast<size_t>(type);
        gemable = t < configs.size() && !configs[t].isBlockedForGeming;
    }
    setActive(finishButton ? &finishButton->gameObject() : nullptr, gemable);

    // Cleared before the loop fills it again; otherwise each redisplay would add the same types
    // once more.
    buildingsWaitingForEnoughResOrQueueSlot.clear();
    for (int32_t t = 0; t < BUILDING_TYPES && buildingButtonRowParent; ++t) {
        const auto type = static_cast<BuildingType>(t);
        const RealtimeCity::Building* building = city.getBuilding(type);
        engine::GameObject* b = childOf(buildingButtonRowParent, t);
        if (!building || !b) continue;
        const int32_t c = queuedOf(type);
        // Parentheses mark a level that is not reached yet: level 5 with two upgrades queued reads
        // (7), without any it reads 5.
        setText(childOf(b, BUTTON_LEVEL),
                c > 0 ? "(" + std::to_string(building->level + c) + ")" : std::to_string(building->level));
        bool buildable = false;
        // Maxed types get the blocked background but stay off the waiting list, because neither
        // resources nor a free slot would help them. This also lets a click tell the two cases
        // apart.
        if (!isMaxed(city, type)) {
            buildable = queueHasRoom(city) && canPayNext(city, type);
            if (!buildable) buildingsWaitingForEnoughResOrQueueSlot.push_back(type);
        }
        setSprite(childOf(b, BUTTON_BACKGROUND),
                  buildable ? buildableButtonBackground : notBuildableButtonBackground);
    }
    updateStorages(city);
}

// Rebuilds the counts per type even when the row has no place for queue icons, as the buttons
// depend on them.
void CityBuildingManagementRow::redisplayQueue(const RealtimeCity& city) {
    upgradeCountsCached.assign(static_cast<size_t>(BUILDING_TYPES), 0);
    if (!buildingInProgressRowParent) {
        for (const auto& [type, level, finish] : city.buildingInUpgrade)
            if (static_cast<size_t>(type) < upgradeCountsCached.size())
                ++upgradeCountsCached[static_cast<size_t>(type)];
        return;
    }
    buildingInProgressRowParent->setActive(!city.buildingInUpgrade.empty());
    Utils::clearChildren(buildingInProgressRowParent, 0);
    engine::Engine& e = buildingInProgressRowParent->engine();
    for (const auto& [type, level, finish] : city.buildingInUpgrade) {
        const auto t = static_cast<size_t>(type);
        if (t >= upgradeCountsCached.size()) continue;
        const RealtimeCity::Building* building = city.getBuilding(type);
        const int32_t current = building ? building->level : 0;
        if (engine::GameObject* icon =
                e.instantiate(cityRowBuildingInProgressPrefab, buildingInProgressRowParent)) {
            setSprite(childOf(icon, BUTTON_ICON),
                      entry(&UiStorage::buildingIcons, static_cast<int32_t>(type)));
            // The count still excludes this entry, so two upgrades of a level 5 building are
            // labelled 6 and 7. Incrementing before this line would label them one too high.
            setText(childOf(icon, BUTTON_LEVEL), std::to_string(current + upgradeCountsCached[t] + 1));
        }
        ++upgradeCountsCached[t];
    }
}

// Whether the upgrade is blocked is read from the waiting list of the last redisplay, so the
// answer matches the background the player sees. Maxed types are handled first because that list
// does not hold them.
void CityBuildingManagementRow::onUpgradeButtonClicked(BuildingType type) {
    RealtimeCity* city = getRc();
    if (!city || !city->getBuilding(type)) return;
    if (isMaxed(*city, type)) {
        warn("allready_maxxed");
        return;
    }
    const auto& waiting = buildingsWaitingForEnoughResOrQueueSlot;
    if (std::find(waiting.begin(), waiting.end(), type) == waiting.end()) {
        if (InGameCityMenus::S && InGameCityMenus::S->buildingController)
            InGameCityMenus::S->buildingController->requestBuildingUpgrade(
                realtimeCityId, type, city->getBuildingLevelAfterRunningUpgrades(type) + 1);
        return;
    }
    // A type is put on the waiting list for lack of a queue slot or of resources, so if there is
    // room now, resources are named as the reason.
    warn(queueHasRoom(*city) ? "not_enough_resources" : "building_queue_full");
}

void CityBuildingManagementRow::onCancelBuildingQueueButtonClicked() {
    if (!getRc()) return;
    if (InGameCityMenus::S && InGameCityMenus::S->buildingController)
        InGameCityMenus::S->buildingController->requestBuildingCancelAll(realtimeCityId);
}

// Finishes the front entry. The price is worked out again from the time left at the click, not
// taken from the label. If the diamonds do not cover it, the shop opens and no request is sent.
void CityBuildingManagementRow::gemFinishBuilding() {
    const RealtimeCity* city = getRc();
    if (!city || city->buildingInUpgrade.empty()) return;
    // The entry is copied, so type and level do not depend on the queue staying unchanged during
    // the request.
    const auto [type, level, finish] = city->buildingInUpgrade.front();
    const int32_t price = ConfigManager::calcTimeToGems(finish - Utils::Now());
    if (ResourceManager::getGlobalResStorage(GlobalResource::DIAMOND) >= static_cast<float>(price)) {
        if (InGameCityMenus::S && InGameCityMenus::S->buildingController)
            InGameCityMenus::S->buildingController->requestBuildingGem(realtimeCityId, type, level);
        return;
    }
    ShopMenu::openToBuyGems(false);
}

void CityBuildingManagementRow::update(float) {
    const RealtimeCity* city = getRc();
    if (!city) return;
    const int64_t now = Utils::Now();
    if (!city->buildingInUpgrade.empty()) {
        // The time shown is that of the last entry, the price that of the first. With entries
        // ending in 60 and 300 units, the label counts down from 300 while the gems are priced for
        // 60.
        const int64_t last = std::get<2>(city->buildingInUpgrade.back());
        if (last - now > 0) {
            setText(totalLeftBuildTime, Utils::formatTime(last - now));
            setText(finishGemValue, std::to_string(ConfigManager::calcTimeToGems(
                                        std::get<2>(city->buildingInUpgrade.front()) - now)));
        }
    }
    for (BuildingType type : buildingsWaitingForEnoughResOrQueueSlot) {
        // Without a free slot no waiting type can be ordered, so the cost checks are skipped for
        // this frame.
        if (!queueHasRoom(*city)) break;
        if (canPayNext(*city, type)) {
            // redisplay rebuilds the list this loop walks over, so the loop must end here. Nothing
            // is lost by returning, since redisplay refreshes the storages itself.
            redisplay();
            return;
        }
    }
    updateStorages(*city);
}

// The values, sliders and fill pictures are parallel lists indexed by LocalResource. Each is
// checked on its own, so a layout may leave out sliders or pictures.
void CityBuildingManagementRow::updateStorages(const RealtimeCity& city) {
    float capacity = 0.f;
    // If the capacity cannot be determined, the exception is reported and the widgets keep their
    // previous state.
    try {
        capacity = city.getStorageCapacity();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
        return;
    }
    for (size_t i = 0; i < storedResourceValues.size() && i < static_cast<size_t>(LOCAL_RESOURCE_COUNT);
         ++i) {
        if (!storedResourceValues[i]) continue;
        const float storage = city.getLocalResourceStorage(static_cast<LocalResource>(i));
        setText(storedResourceValues[i],
                Utils::roundValue(storage, false) + " / " + Utils::roundValue(capacity, false));
        // A storage of 500 with a capacity of 2000 sets the slider to 0.25. A capacity of 0 shows
        // a full bar and avoids the division by zero.
        if (i < storedResourceSliders.size() && storedResourceSliders[i])
            storedResourceSliders[i]->setValueWithoutNotify(capacity > 0.f ? storage / capacity : 1.f);
        if (i < sliderFillImages.size() && sliderFillImages[i])
            sliderFillImages[i]->spriteName = storage == capacity ? sliderFullSprite : sliderNotFullSprite;
    }
}

void CityBuildingManagementRow::subscribe() {
    // The event carries a city id, and the row reacts just to its own. The callback holds this
    // row, so the subscription must be released before the row goes away.
    buildingUpdate = BuildingController::buildingUpdate.subscribe([this](int64_t cityId) {
        if (cityId == realtimeCityId) redisplay();
    });
}

void CityBuildingManagementRow::unsubscribe() {
    buildingUpdate.reset();
}

// Each name is checked before it is registered, so several calls on one engine are harmless. The
// functions passed in run on the root of a new instance and capture nothing.
void CityBuildingManagementRow::registerTemplates(engine::Engine& e, const std::string& rowTemplate) {
    auto& book = e.templates();
    if (!book.has(BUTTON_TEMPLATE))
        book.registerTemplate(BUTTON_TEMPLATE, [](engine::GameObject& root) {
            // The background child is the button's picture; the root needs none of its own.
            root.addComponent<engine::RectTransform>();
            root.addComponent<engine::Button>();
            root.addComponent<SmartButton>();
            // The order Background, Icon, Level must match the ButtonChild indexes, here and in
            // the queue template, because the row reaches these children by number.
            UiBuild::image(root, "Background");
            UiBuild::image(root, "Icon");
            label(root, "Level");
        });
    if (!book.has(QUEUE_TEMPLATE))
        book.registerTemplate(QUEUE_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            UiBuild::image(root, "Background");
            UiBuild::image(root, "Icon");
            label(root, "Level");
        });
    if (!book.has(BONUS_TEMPLATE))
        book.registerTemplate(BONUS_TEMPLATE, [](engine::GameObject& root) {
            // Icon and Value must stay children 0 and 1, as init fills them by index.
            root.addComponent<engine::RectTransform>();
            UiBuild::image(root, "Icon");
            label(root, "Value");
        });
    if (book.has(rowTemplate)) return;
    book.registerTemplate(rowTemplate, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        auto* row = root.addComponent<CityBuildingManagementRow>();
        row->cityName = SmartText::build(root, "CityName", "");
        row->cityPopulation = SmartText::build(root, "Population", "");
        SmartButton* zoom = SmartButton::build(root, "ZoomOnCity");
        zoom->bindEditorListener([row] { row->zoomOnCity(); });
        row->buildingButtonRowParent = UiBuild::object(root, "Buildings");
        row->cityRowBuildingPrefab = BUTTON_TEMPLATE;
        row->buildableButtonBackground = "buildable_background";
        row->notBuildableButtonBackground = "not_buildable_background";
        row->buildingInProgressRowParent = UiBuild::object(root, "Queue");
        row->cityRowBuildingInProgressPrefab = QUEUE_TEMPLATE;
        // The label gets a wrapper of its own because redisplay shows and hides its parent. Placed
        // directly under the root, it would take the whole row with it when the queue is empty.
        engine::GameObject* time = UiBuild::object(root, "QueueTime");
        row->totalLeftBuildTime = SmartText::build(*time, "Value", "");
        row->abortAllButton = SmartButton::build(root, "CancelAll");
        row->abortAllButton->bindEditorListener([row] { row->onCancelBuildingQueueButtonClicked(); });
        row->finishButton = SmartButton::build(root, "FinishWithGems");
        row->finishButton->bindEditorListener([row] { row->gemFinishBuilding(); });
        // A child of the finish button, so the price disappears together with it.
        row->finishGemValue = SmartText::build(row->finishButton->gameObject(), "Price", "");
        engine::GameObject* storages = UiBuild::object(root, "Storages");
        // The order of the names sets the list index of each bar and must therefore follow the
        // values of LocalResource.
        for (const char* name : {"Wood", "Stone", "Food"}) {
            engine::GameObject* bar = UiBuild::object(*storages, name);
            row->storedResourceValues.push_back(SmartText::build(*bar, "Value", ""));
            auto* slider = UiBuild::object(*bar, "Bar")->addComponent<engine::Slider>();
            row->storedResourceSliders.push_back(slider);
            row->sliderFillImages.push_back(UiBuild::image(slider->gameObject(), "Fill"));
        }
        row->sliderNotFullSprite = "slider_fill";
        row->sliderFullSprite = "slider_fill_full";
        row->tileBonuses = UiBuild::object(root, "TileBonuses");
        row->tileBonusPrefab = BONUS_TEMPLATE;
    });
}
