/*
 * Keeps the scene of a city in step with the record behind selectedCityId and turns touches into
 * camera motion or an opened building menu. Choosing a city stores the id first, then refreshes
 * title, models and ground from the record found under it; the food and population readout follows
 * on a timer in update. The record is looked up again by id at each use and may be null, so
 * callers check it. Touch and upgrade events arrive only through subscriptions made in onEnable
 * and given up in onDisable.
 */
#include "map/views/CityView.h"

#include <string>

#include "account/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Light.h"
#include "engine/MeshRenderer.h"
#include "engine/physics/Layers.h"
#include "engine/physics/RaycastHit.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/BuildingModelController.h"
#include "map/views/CameraController.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "map/MapTiles.h"
#include "map/views/InnerCityMenu.h"
#include "world/actions/BuildingController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"

using engine::Vector2;

// The id must be stored before anything else, because the lookup, the title and the models all go
// by selectedCityId. For an id without a record the id stays stored, but title, models and ground
// keep their previous look.
void CityView::setSelectedCity(int64_t cityId) {
    selectedCityId = cityId;
    const RealtimeCity* city = getSelectedRealtimeCity();
    if (!city) return;
    if (onlyCoast) onlyCoast->setActive(city->iC);
    if (onlyNonCoast) onlyNonCoast->setActive(!city->iC);
    redisplayCityName();
    updateBuildingModels();
    // The ground follows the tile the city stands on: desert gets sand, any other humidity gets
    // grass.
    engine::Material* ground = tileOrDefault(city->p).h == HexHumidity::DESERT
                                   ? groundMeshSandMat
                                   : groundMeshGrasMat;
    for (engine::MeshRenderer* r : groundMeshRenderer)
        if (r) r->sharedMaterial = ground;
}

// Lets the city menus reach the shown city without holding a view pointer; null while there is no
// map, no city view or no record of mine.
RealtimeCity* InnerCityMenu::selectedCity() {
    return InGameMap::S && InGameMap::S->cityView ? InGameMap::S->cityView->getSelectedRealtimeCity()
                                                  : nullptr;
}

RealtimeCity* CityView::getSelectedRealtimeCity() const {
    LocalMe* me = PlayerManager::findMyself();
    return me ? me->realtimeCities.tryGet(selectedCityId) : nullptr;  // no record of mine: no city
}

// The name is escaped so that markup characters in it show as plain text.
void CityView::redisplayCityName() {
    if (const RealtimeCity* city = getSelectedRealtimeCity())
        UiBuild::writeText(cityNameAtTheTop, RichTextEscape::escape(city->name));
}

void CityView::updateBuildingModels() {
    RealtimeCity* city = getSelectedRealtimeCity();
    if (!city) return;
    for (BuildingModelController* model : buildingLevelController) {
        if (!model || !model->menu) continue;
        const BuildingType type = model->menu->type;
        const RealtimeCity::Building* building = city->getBuilding(type);
        // Only the upgrade now running shows its builder.
        const bool inUpgrade = building && !city->buildingInUpgrade.empty() &&
                               std::get<0>(city->buildingInUpgrade.front()) == type;
        // Level -1 stands for a building the city has no record of, which keeps it distinct from a
        // recorded level 0.
        model->updateLook(building ? building->level : -1, inUpgrade);
    }
}

void CityView::onBuildingUpgradeFinished(int64_t cityId) {
    if (cityId == selectedCityId) updateBuildingModels();
}

void CityView::switchBackToMapview() {
    if (MapHooks::installed.switchToMapView) MapHooks::installed.switchToMapView();
}

void CityView::awake() {
    const bool night = isNighttime();
    for (engine::Light* light : cityLights)
        if (light) light->gameObject().setActive(night);
}

void CityView::onEnable() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage) {
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->enterCity);
        G::S->mainSoundSystem->startCityAmbient();
    }
    // The handlers capture this, so their subscriptions live in members that onDisable can reset.
    tapped = TouchReader::touchEnd.subscribe([this](const MyTouch& t, bool isTap) { onTap(t, isTap); });
    dragged = TouchReader::touchMoveSingle.subscribe([this](const MyTouch& t) { onDrag(t); });
    pinched =
        TouchReader::touchMoveDouble.subscribe([this](const MyTouch& a, const MyTouch& b) { onPinch(a, b); });
    upgraded =
        BuildingController::buildingUpdate.subscribe([this](int64_t id) { onBuildingUpgradeFinished(id); });
}

void CityView::onDisable() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->enterCity);
    tapped.reset();
    dragged.reset();
    pinched.reset();
    upgraded.reset();
}

void CityView::update(float dt) {
    lastUpdate -= dt;
    if (lastUpdate > 0.0f) return;
    // Adding a second instead of setting one keeps the overshoot: 0.01 left and a dt of 0.03 give
    // -0.02, then 0.98. As the timer starts at 0, the first update refreshes at once.
    lastUpdate += 1.0f;
    refreshReadout();
}

void CityView::refreshReadout() {
    const RealtimeCity* city = getSelectedRealtimeCity();
    if (!city) return;
    float cost = 0.0f;
    try {
        // Looked up before anything is written, so a failed lookup leaves the old readout whole.
        cost = static_cast<float>(ConfigManager::getNextPopulationCost(city->pp));
    } catch (const ConfigManager::LookupError& e) {
        MyTaskManager::reportException(e);  // no rules loaded: no readout
        return;
    }
    const float food = city->getLocalResourceStorage(LocalResource::FOOD);
    UiBuild::writeText(foodForNextVillagerText,
                       Utils::roundValue(food, false) + "/" + Utils::roundValue(cost, false));
    // A population that costs nothing more is full, not NaN.
    if (foodSlider) foodSlider->setValue(cost > 0.0f ? food / cost : 1.0f);
    UiBuild::writeText(currentCityPopulationText, std::to_string(city->pp));
}

// Only a tap of finger 0 counts, and the ray tests the ClickPlane layer alone. A building missing
// from the record or still at level 0 opens nothing.
void CityView::onTap(const MyTouch& touch, bool isTap) {
    if (touch.fingerId != 0 || !isTap) return;
    engine::RaycastHit hit;
    if (!TouchReader::raycast(touch.position, hit, engine::Layers::getMask({"ClickPlane"}))) return;
    auto* model = hit.gameObject() ? hit.gameObject()->getComponent<BuildingModelController>() : nullptr;
    const RealtimeCity* city = getSelectedRealtimeCity();
    if (!model || !model->menu || !city) return;
    const RealtimeCity::Building* building = city->getBuilding(model->menu->type);
    if (building && building->level > 0) model->openMenu();
}

void CityView::onDrag(const MyTouch& touch) {
    const float dt = engine().deltaTime();
    if (!cameraController || !G::S || !G::S->touchReader || dt <= 0.0f) return;
    // Negated so that the ground follows the finger. Dividing by dt turns the frame's movement
    // into a speed: 0.01 of the screen in 0.02 seconds is 0.5 per second. The dt check above keeps
    // that division valid.
    const Vector2 move =
        G::S->touchReader->normalizeScreenPos(Vector2{-touch.deltaPosition.x, -touch.deltaPosition.y});
    cameraController->setSpeed(move.x / dt, move.y / dt);
}

void CityView::onPinch(const MyTouch& a, const MyTouch& b) {
    const float dt = engine().deltaTime();
    if (!cameraController || !G::S || !G::S->touchReader || dt <= 0.0f) return;
    const TouchReader& reader = *G::S->touchReader;
    const Vector2 pan = reader.normalizeScreenPos(
        Vector2{-(a.deltaPosition.x + b.deltaPosition.x), -(a.deltaPosition.y + b.deltaPosition.y)});
    // Half the sum is the mean movement: two fingers both moving 0.02 pan by 0.02, while opposite
    // movements cancel out and leave only the zoom.
    cameraController->setSpeed(pan.x * 0.5f / dt, pan.y * 0.5f / dt);
    // Taking each finger's delta off its position gives the gap of the frame before, so no pinch
    // state has to be kept.
    const Vector2 before =
        reader.normalizeScreenPos((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
    const Vector2 now = reader.normalizeScreenPos(a.position - b.position);
    cameraController->setZoomSpeed((before.magnitude() - now.magnitude()) / dt);
}
