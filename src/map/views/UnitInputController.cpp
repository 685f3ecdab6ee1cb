#include "map/views/UnitInputController.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "core/app/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Layers.h"
#include "map/objects/EntityContainer.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"
#include "map/views/UnitControlDisplay.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/TransportUnit.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using Mode = UnitInputController::ControlMode;

namespace {

// Markers stand this far above the map's ground.
constexpr float MARKER_HEIGHT = 0.4f;

bool isCity(const PlayerEntity* e) {
    return dynamic_cast<const City*>(e) != nullptr;
}

bool isMountain(const HexTile& tile) {
    return tile.t == HexTerrain::MOUNTAIN;
}

}  // namespace

// ---- virtual operations

void UnitInputController::awake() {
    layerMask = engine::Layers::getMask({"ClickPlane", "UI"});
}

void UnitInputController::onEntitySelect() {
    PlayerEntity* e = getSelectedEntity();
    if (!e) return;
    if (G::S && G::S->mainSoundSystem)
        G::S->mainSoundSystem->playGlobalSound(SoundStorage::getPlayerEntitySelectedSound(*e));
    activateSelectedEntity();
    controlMode = Mode::ENTITY_SELECTED;
    updateUnitCircleDecals();
    if (myUnitControlDisplay) myUnitControlDisplay->onEntitySelected(*e);
    hideUnitCommands();
    hideCityClaimedTiles();
    if (allowedToCommandUnits() && dynamic_cast<IUnit*>(e) && !e->isEnemy())
        redisplaySelectedEntityCommand(nullptr);
    if (const auto* city = dynamic_cast<const City*>(e)) showCityClaimedTiles(*city);
}

// ---- selection

PlayerEntity* UnitInputController::getSelectedEntity() const {
    if (!selectedEntities) return nullptr;
    const int32_t a = selectedEntitiesRotator.getAct();
    if (a < 0 || a >= static_cast<int32_t>(selectedEntities->size())) return nullptr;
    return (*selectedEntities)[static_cast<size_t>(a)];
}

void UnitInputController::selectEntities(std::vector<PlayerEntity*> entities, int32_t rotatorOverride) {
    if (entities.empty()) return resetAllSelections();
    if (selectedEntities) activateFirstEntity();
    const auto count = static_cast<int32_t>(entities.size());
    if (rotatorOverride == -1) rotatorOverride = count > 1 && isCity(entities[0]) ? 1 : 0;
    selectedEntities = std::move(entities);
    selectedEntitiesRotator.setMax(count - 1);
    selectedEntitiesRotator.setAct(std::clamp(rotatorOverride, 0, count - 1));
    onEntitySelect();
}

void UnitInputController::resetAllSelections() {
    if (controlMode == Mode::NO_ENTITY_SELECTED) return;
    if (selectedEntities) {
        activateFirstEntity();
        selectedEntities.reset();
    }
    if (controlMode == Mode::PLANNING_MOVE) cancelMovePlanning();
    onResetAllSelections();
    if (myUnitControlDisplay) myUnitControlDisplay->onEntityDeselect();
    controlMode = Mode::NO_ENTITY_SELECTED;
    updateUnitCircleDecals();
    hideUnitCommands();
    hideCityClaimedTiles();
}

void UnitInputController::showOnlyUnitAt(int32_t index) {
    if (!selectedEntities) return;
    for (size_t k = 0; k < selectedEntities->size(); ++k) {
        PlayerEntity* e = (*selectedEntities)[k];
        // A city stands under its units and is never hidden.
        if (isCity(e) || !e->container) continue;
        e->container->gameObject().setActive(static_cast<int32_t>(k) == index);
    }
}

void UnitInputController::activateFirstEntity() {
    if (!selectedEntities) return;
    const int32_t first = isCity((*selectedEntities)[0]) ? 1 : 0;
    // A city alone has no unit to show.
    showOnlyUnitAt(first < static_cast<int32_t>(selectedEntities->size()) ? first : -1);
}

void UnitInputController::activateSelectedEntity() {
    if (!selectedEntities) return;
    int32_t a = selectedEntitiesRotator.getAct();
    if (a >= 0 && a < static_cast<int32_t>(selectedEntities->size()) && isCity((*selectedEntities)[a])) ++a;
    showOnlyUnitAt(a < static_cast<int32_t>(selectedEntities->size()) ? a : -1);
}

void UnitInputController::updateUnitCircleDecals() {
    for (const auto& piece : activeAttackRangeVisuals)
        if (GameObject* live = piece.get()) engine().destroy(live);
    activeAttackRangeVisuals.clear();
    PlayerEntity* e = getSelectedEntity();
    if (!e || isCity(e)) {
        if (unitCircleDecal) unitCircleDecal->setActive(false);
        if (enemyUnitCircleDecal) enemyUnitCircleDecal->setActive(false);
        return;
    }
    const bool enemy = e->isEnemy();
    if (unitCircleDecal) unitCircleDecal->setActive(!enemy);
    if (enemyUnitCircleDecal) enemyUnitCircleDecal->setActive(enemy);
    if (GameObject* circle = enemy ? enemyUnitCircleDecal : unitCircleDecal)
        circle->transform().localPosition = Utils::coordToVec(e->p, MARKER_HEIGHT);

    auto* fighter = dynamic_cast<MilitaryPlayerEntity*>(e);
    const auto* unit = dynamic_cast<const IUnit*>(e);
    if (!fighter || (unit && unit->isLoadedOnShip())) return;
    int32_t range = 0;
    try {
        if (!fighter->getSeriesConfig().israngeattack) return;
        const IUnit::EquippedItems items = getItemsOfPlayer(e->o);
        range = fighter->getAttackRange(&items);
    } catch (const std::exception& error) {
        MyTaskManager::reportException(error);
        return;
    }
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;

    std::vector<Int2D> hexes{e->p};
    for (int32_t k = 1; k <= range; ++k) {
        for (Int2D h : Utils::ring_oddr(e->p, k))
            if (isInMap(h)) hexes.push_back(h);
    }
    const std::unordered_set<Int2D> inRange(hexes.begin(), hexes.end());
    for (Int2D h : hexes) {
        const bool mountain = isMountain(getTileOrDefault(h));
        const auto neighbours = Utils::neighbours_oddr(h);
        for (int32_t i = 0; i < 6; ++i) {
            if (inRange.count(neighbours[static_cast<size_t>(i)])) continue;
            GameObject* piece =
                placeMarker(mountain ? prefabs.attackRangeBorderDecal : prefabs.attackRangeBorder, h);
            if (!piece) return;
            piece->transform().localRotation =
                engine::Quaternion::euler({90.0f, Utils::rotIndexToEulerY(i), 0.0f});
            activeAttackRangeVisuals.push_back(piece);
        }
    }
}

void UnitInputController::showCityClaimedTiles(const City& city) {
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    for (Int2D field : city.cF) {
        const bool mountain = isMountain(getTileOrDefault(field));
        if (GameObject* marker = placeMarker(
                mountain ? prefabs.claimedTileMarkerDecal : prefabs.claimedTileMarkerSprite, field))
            claimedTileMarkers.push_back(marker);
    }
}

void UnitInputController::hideCityClaimedTiles() {
    for (const auto& marker : claimedTileMarkers)
        if (GameObject* live = marker.get()) engine().destroy(live);
    claimedTileMarkers.clear();
}

// ---- touches

Vector2 UnitInputController::normalized(Vector2 screen) const {
    if (G::S && G::S->touchReader) return G::S->touchReader->normalizeScreenPos(screen);
    const auto& app = engine().app();
    return {screen.x / static_cast<float>(std::max(1, app.screenWidth)),
            screen.y / static_cast<float>(std::max(1, app.screenHeight))};
}

std::optional<Int2D> UnitInputController::hexUnder(Vector2 screenPosition) const {
    engine::RaycastHit hit;
    if (!TouchReader::raycast(screenPosition, hit, layerMask)) return std::nullopt;
    return Utils::vecToCoord(hit.point);
}

void UnitInputController::onFingerDown(const TouchReader::MyTouch& touch) {
    if (touch.fingerId == 1) {
        if (controlMode == Mode::PLANNING_MOVE) cancelMovePlanning();
        return;
    }
    if (touch.fingerId != 0 || controlMode != Mode::ENTITY_SELECTED) return;
    PlayerEntity* e = getSelectedEntity();
    const auto* unit = dynamic_cast<const IUnit*>(e);
    if (!unit || !e->isMine()) return;
    const std::optional<Int2D> h = hexUnder(touch.position);
    if (!h) return;
    if (*h == e->p) {
        if (!allowedToCommandUnits()) return warn("onlyinplaymode");
        controlMode = Mode::PLANNING_MOVE;
        plannedPath.clear();
        return;
    }
    if (!allowedToCommandUnits()) return;
    const UnitCommand* order = getCommandForUnit(*unit);
    if (!order || order->commandType != UnitCommand::CommandType::MOVE || !order->moveTo) return;
    const std::vector<Int2D>& path = *order->moveTo;
    const auto at = std::find(path.begin(), path.end(), *h);
    if (at == path.end()) return;
    // The player grabs the stored path at one of its hexes and draws on from there.
    const std::vector<Int2D> kept(path.begin(), at + 1);
    const bool shortened = at + 1 != path.end();
    controlMode = Mode::PLANNING_MOVE;
    plannedPath.insert(plannedPath.end(), kept.begin(), kept.end());
    newMoveCommandEverWasLongerThan0 = true;
    if (shortened) showPathInPlanning();
}

void UnitInputController::onFingerUp(const TouchReader::MyTouch& touch, bool wasTap) {
    if (touch.fingerId != 0) return;
    if (controlMode == Mode::PLANNING_MOVE) {
        if (!wasTap) return planMoveCommand();
        cancelMovePlanning();
        return onTap(touch.position);
    }
    if (wasTap) onTap(touch.position);
}

void UnitInputController::onSingleFingerMove(const TouchReader::MyTouch& touch) {
    if (controlMode == Mode::PLANNING_MOVE) return pathPlanningTick(touch.position);
    const float dt = engine().deltaTime();
    CameraController* camera = entityContext ? entityContext->cameraController : nullptr;
    if (!camera || dt <= 0.0f) return;
    camera->setSpeed(normalized(touch.deltaPosition * -1.0f) / dt);
}

void UnitInputController::onDoubleFingerMove(const TouchReader::MyTouch& t1, const TouchReader::MyTouch& t2) {
    const float dt = engine().deltaTime();
    CameraController* camera = entityContext ? entityContext->cameraController : nullptr;
    if (!camera || dt <= 0.0f) return;
    camera->setSpeed(normalized((t1.deltaPosition + t2.deltaPosition) * -1.0f) * 0.5f / dt);
    const Vector2 before = normalized((t1.position - t1.deltaPosition) - (t2.position - t2.deltaPosition));
    const Vector2 now = normalized(t1.position - t2.position);
    camera->setZoomSpeed((before.magnitude() - now.magnitude()) / dt);
}

void UnitInputController::onTap(Vector2 screenPosition) {
    const std::optional<Int2D> hit = hexUnder(screenPosition);
    if (!hit) return;
    const Int2D h = *hit;
    const std::vector<PlayerEntity*> players = getAllEntitiesAt(h);
    const std::vector<MapEntity*> mapEntities = getAllMapEntitiesAt(h);
    if (tapIntercept(h, players, mapEntities)) return;
    if (controlMode == Mode::ENTITY_SELECTED) {
        PlayerEntity* selected = getSelectedEntity();
        const auto* unit = dynamic_cast<const IUnit*>(selected);
        if (selected && h == selected->p && !(unit && unit->isLoadedOnShip())) {
            selectedEntitiesRotator.getNext();
            return onEntitySelect();
        }
        if (players.empty()) {
            if (!mapEntities.empty()) return selectMapEntity(*mapEntities[0]);
            return resetAllSelections();
        }
        const auto* mine = dynamic_cast<const MilitaryUnit*>(selected);
        if (players[0]->isEnemy() && allowedToCommandUnits() && mine && mine->isMine() && !mine->b &&
            mine->isRangedAttack())
            return tryPlanRangedAttack(players[0]);
        return selectEntities(players, -1);
    }
    if (controlMode == Mode::NO_ENTITY_SELECTED) {
        if (players.empty()) {
            if (!mapEntities.empty()) selectMapEntity(*mapEntities[0]);
            return;
        }
        selectEntities(players, -1);
    }
}

// ---- move planning and drawn orders

void UnitInputController::pathPlanningTick(Vector2 screenPosition) {
    const std::optional<Int2D> hit = hexUnder(screenPosition);
    PlayerEntity* selected = getSelectedEntity();
    const auto* u = dynamic_cast<const IUnit*>(selected);
    if (!hit || !u) return;
    const Int2D h = *hit;
    if (plannedPath.size() != 1 && h == selected->p) return;
    // A path never crosses itself; stepping back onto the second-to-last hex shortens it.
    for (size_t k = 0; k < plannedPath.size(); ++k)
        if (plannedPath[k] == h && k + 2 != plannedPath.size()) return;
    if (!isInMap(h)) return;
    if (plannedPath.size() > 1 && h == plannedPath[plannedPath.size() - 2]) {
        plannedPath.pop_back();
    } else if (plannedPath.size() == 1 && h == selected->p) {
        plannedPath.clear();
    } else {
        const HexTile tile = getTileOrDefault(h);
        const auto ships = getAllEntitiesAt<TransportUnit>(h);
        const bool myShip = !ships.empty() && ships[0]->isMine();
        const bool city = !getAllEntitiesAt<City>(h).empty();
        if (tile.fR != -2 && !u->canWalkOnTerrain(tile) && !myShip && !city) return;
        const Int2D from = plannedPath.empty() ? selected->p : plannedPath.back();
        if (!Utils::adjacentFields_oddr(from, h)) return;
        plannedPath.push_back(h);
        newMoveCommandEverWasLongerThan0 = true;
    }
    showPathInPlanning();
}

void UnitInputController::showPathInPlanning() {
    UnitCommand order;
    order.commandType = UnitCommand::CommandType::MOVE;
    order.moveTo = plannedPath;
    redisplaySelectedEntityCommand(&order);
}

void UnitInputController::cancelMovePlanning() {
    plannedPath.clear();
    controlMode = Mode::ENTITY_SELECTED;
    if (newMoveCommandEverWasLongerThan0) redisplaySelectedEntityCommand(nullptr);
    newMoveCommandEverWasLongerThan0 = false;
}

void UnitInputController::planMoveCommand() {
    if (plannedPath.empty()) return cancelMovePlanning();
    UnitCommand order;
    order.commandType = UnitCommand::CommandType::MOVE;
    order.moveTo = std::move(plannedPath);
    plannedPath = {};
    newMoveCommandEverWasLongerThan0 = false;
    controlMode = Mode::ENTITY_SELECTED;
    confirmNewUnitCommand(order);
}

void UnitInputController::tryPlanRangedAttack(PlayerEntity* target) {
    const auto* victim = dynamic_cast<const MilitaryPlayerEntity*>(target);
    if (!victim) return warn("cannot_bombard_civil_units");
    const auto* shooter = dynamic_cast<const MilitaryPlayerEntity*>(getSelectedEntity());
    if (!shooter) return;
    const IUnit::EquippedItems items = getItemsOfPlayer(shooter->o);
    if (Utils::oddr_distance(shooter->p, victim->p) > shooter->getAttackRange(&items))
        return warn("not_enough_attack_range");
    UnitCommand order;
    order.commandType = UnitCommand::CommandType::RANGEATTACK;
    order.destination = victim->p;
    confirmNewUnitCommand(order);
}

// Orders are not drawn on the map yet; the selection keeps its place for them.
void UnitInputController::redisplaySelectedEntityCommand(const UnitCommand* /*override*/) {}

void UnitInputController::hideUnitCommands() {
    visibleCommands.clear();
    if (!visibleUnitCommandParent) return;
    for (GameObject* child : visibleUnitCommandParent->children()) engine().destroy(child);
}

bool UnitInputController::tileSafelyWalkable(Int2D pos, const HexTile& tile, const IUnit& unit,
                                             bool avoidEnemies) const {
    if (!isInMap(pos) || !unit.canWalkOnTerrain(tile)) return false;
    const std::vector<PlayerEntity*> here = getAllEntitiesAt(pos);
    if (here.empty()) return true;
    const bool civil = dynamic_cast<const CivilUnit*>(&unit) != nullptr;
    for (const PlayerEntity* e : here) {
        if (avoidEnemies) {
            if (!e->isMine()) return false;
        } else if (e->isEnemy()) {
            continue;
        }
        if ((dynamic_cast<const CivilUnit*>(e) != nullptr) == civil) return false;
    }
    return true;
}

// ---- engine calls

void UnitInputController::onEnable() {
    touchStart =
        TouchReader::touchStart.subscribe([this](const TouchReader::MyTouch& t) { onFingerDown(t); });
    touchEnd = TouchReader::touchEnd.subscribe(
        [this](const TouchReader::MyTouch& t, bool wasTap) { onFingerUp(t, wasTap); });
    touchMoveSingle = TouchReader::touchMoveSingle.subscribe(
        [this](const TouchReader::MyTouch& t) { onSingleFingerMove(t); });
    touchMoveDouble = TouchReader::touchMoveDouble.subscribe(
        [this](const TouchReader::MyTouch& a, const TouchReader::MyTouch& b) { onDoubleFingerMove(a, b); });
}

void UnitInputController::onDisable() {
    touchStart.reset();
    touchEnd.reset();
    touchMoveSingle.reset();
    touchMoveDouble.reset();
}

// ---- helpers

void UnitInputController::registerMarkerTemplates() {
    engine::Engine* e = engine::Engine::current();
    if (!e || !G::S || !G::S->prefabStorage) return;
    const PrefabStorage& p = *G::S->prefabStorage;
    std::vector<std::string> names = {p.attackRangeBorder,
                                      p.attackRangeBorderDecal,
                                      p.claimedTileMarkerDecal,
                                      p.claimedTileMarkerSprite,
                                      p.plannedBorderExtensionDecal,
                                      p.plannedBorderExtensionSprite,
                                      p.notPlannedBorderExtensionDecal,
                                      p.notPlannedBorderExtensionSprite,
                                      p.scienceMapIcon};
    names.insert(names.end(), p.foodIcon.begin(), p.foodIcon.end());
    for (const std::string& name : names)
        if (!name.empty() && !e->templates().has(name))
            e->templates().registerTemplate(name, [](GameObject&) {});
}

void UnitInputController::warn(const char* key) {
    if (!G::S || !G::S->toastManager) return;
    G::S->toastManager->postWarningMessage(G::S->languageStorage ? G::S->languageStorage->getText(key) : key);
}

void UnitInputController::playSound(const SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

GameObject* UnitInputController::placeMarker(const std::string& templateName, Int2D hex) const {
    GameObject* parent = entityContext ? &entityContext->gameObject() : nullptr;
    GameObject* marker = engine().instantiate(templateName, parent);
    if (marker) marker->transform().localPosition = Utils::coordToVec(hex, MARKER_HEIGHT);
    return marker;
}
