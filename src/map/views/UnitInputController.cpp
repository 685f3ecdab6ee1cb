/*
 * Turns touches on the hex map into a selected entity, a move path or a ranged attack, and draws
 * the circles, borders and order lines that go with them. Where a touch needs a hex, hexUnder
 * raycasts the screen point, and controlMode decides whether the touch selects, extends
 * plannedPath or moves the camera. Each change of selection goes through onEntitySelect, which
 * refreshes sound, circle, panel and orders from selectedEntities and its rotator. Finished orders
 * go to confirmNewUnitCommand, while their drawings sit in visibleCommands under the unit's id, so
 * that one can be replaced without touching the others.
 */
#include "map/views/UnitInputController.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Layers.h"
#include "map/MapHooks.h"
#include "map/views/GroundDecal.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"
#include "map/views/MapView.h"
#include "map/views/UnitControlDisplay.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/TransportUnit.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesContext.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using Mode = UnitInputController::ControlMode;

namespace {

// Markers stand this far above the map's ground.
constexpr float MARKER_HEIGHT = 0.4f;
// The ranged-attack arrow flies this high.
constexpr float ARROW_HEIGHT = 6.0f;
// Orders of other units farther than this from the selected entity stay undrawn.
constexpr int32_t ALLY_COMMAND_DISTANCE = 9;

// Null gives false, because dynamic_cast of a null pointer yields null, so callers need no check
// of their own.
bool isCity(const PlayerEntity* e) {
    return dynamic_cast<const City*>(e) != nullptr;
}

bool isMountain(const HexTile& tile) {
    return tile.t == HexTerrain::MOUNTAIN;
}

}  // namespace

// ---- virtual operations

void UnitInputController::awake() {
    // hexUnder hands this mask to each raycast, so it has to be set before the first touch is
    // handled.
    layerMask = engine::Layers::getMask({"ClickPlane", "UI"});
}

// Runs for a newly tapped hex and again when the rotator moves on to the next entity of the same
// hex. Old orders and city tiles are hidden before new ones are drawn, and that order matters:
// redisplaySelectedEntityCommand skips other units whose order is still in visibleCommands, and
// showCityClaimedTiles only appends to its list.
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
    // Comes after onEntitySelected because the redraw also passes the order to the panel, which by
    // then must be filled for this entity.
    if (allowedToCommandUnits() && dynamic_cast<IUnit*>(e) && !e->isEnemy())
        redisplaySelectedEntityCommand(nullptr);
    if (const auto* city = dynamic_cast<const City*>(e)) showCityClaimedTiles(*city);
}

// ---- selection

PlayerEntity* UnitInputController::getSelectedEntity() const {
    // Returns null without a list or when the rotator's index falls outside it; the callers treat
    // null as no selection.
    if (!selectedEntities) return nullptr;
    const int32_t a = selectedEntitiesRotator.getAct();
    if (a < 0 || a >= static_cast<int32_t>(selectedEntities->size())) return nullptr;
    return (*selectedEntities)[static_cast<size_t>(a)];
}

// Makes the entities of one hex the current selection and starts at rotatorOverride, or at a
// default when that is -1. An empty list clears the selection instead. The units of the previously
// selected hex are first put back to showing their first one, since afterwards the old list is
// gone.
void UnitInputController::selectEntities(std::vector<PlayerEntity*> entities, int32_t rotatorOverride) {
    if (entities.empty()) return resetAllSelections();
    if (selectedEntities) activateFirstEntity();
    const auto count = static_cast<int32_t>(entities.size());
    // A city is expected at index 0, with its units behind it. For city, unit A, unit B the
    // default is 1, so unit A is selected first; for a lone city or a list without one it is 0.
    // The clamp below keeps an explicit index within 0 to count - 1.
    if (rotatorOverride == -1) rotatorOverride = count > 1 && isCity(entities[0]) ? 1 : 0;
    selectedEntities = std::move(entities);
    selectedEntitiesRotator.setMax(count - 1);
    selectedEntitiesRotator.setAct(std::clamp(rotatorOverride, 0, count - 1));
    onEntitySelect();
}

// Ends the selection and removes what was drawn for it. A second call returns at once because the
// mode is already NO_ENTITY_SELECTED.
void UnitInputController::resetAllSelections() {
    if (controlMode == Mode::NO_ENTITY_SELECTED) return;
    if (selectedEntities) {
        activateFirstEntity();
        selectedEntities.reset();
    }
    // The list is already dropped here, so the redraw inside cancelMovePlanning finds no selected
    // entity and draws nothing. That call also sets the mode to ENTITY_SELECTED, which is why
    // NO_ENTITY_SELECTED is assigned further down and not before it.
    if (controlMode == Mode::PLANNING_MOVE) cancelMovePlanning();
    onResetAllSelections();
    if (myUnitControlDisplay) myUnitControlDisplay->onEntityDeselect();
    controlMode = Mode::NO_ENTITY_SELECTED;
    updateUnitCircleDecals();
    hideUnitCommands();
    hideCityClaimedTiles();
}

// Units sharing a hex are shown one at a time: the one at index is made visible, the others are
// hidden. An index of -1 matches no unit. Entities without a container are passed over, as there
// is no object to switch.
void UnitInputController::showOnlyUnitAt(int32_t index) {
    if (!selectedEntities) return;
    for (size_t k = 0; k < selectedEntities->size(); ++k) {
        PlayerEntity* e = (*selectedEntities)[k];
        // A city stands under its units and is never hidden.
        if (isCity(e) || !e->container) continue;
        if (MapHooks::installed.showEntityObject)
            MapHooks::installed.showEntityObject(*e->container, static_cast<int32_t>(k) == index);
    }
}

// Restores the resting look of a hex when its selection ends or changes. The list must not be
// empty, which selectEntities ensures before storing it.
void UnitInputController::activateFirstEntity() {
    if (!selectedEntities) return;
    const int32_t first = isCity((*selectedEntities)[0]) ? 1 : 0;
    // A city alone has no unit to show.
    showOnlyUnitAt(first < static_cast<int32_t>(selectedEntities->size()) ? first : -1);
}

void UnitInputController::activateSelectedEntity() {
    if (!selectedEntities) return;
    int32_t a = selectedEntitiesRotator.getAct();
    // A selected city still shows one unit on top of it, the one right behind it in the list. With
    // city, A, B, index 0 shows A, index 1 also shows A and index 2 shows B. A lone city moves on
    // to 1, which is past the end, and becomes -1.
    if (a >= 0 && a < static_cast<int32_t>(selectedEntities->size()) && isCity((*selectedEntities)[a])) ++a;
    showOnlyUnitAt(a < static_cast<int32_t>(selectedEntities->size()) ? a : -1);
}

// Rebuilds the circle under the selected unit and, for a ranged fighter, the border around its
// attack range. Everything is derived from the current selection, so it must be called after each
// change of it; with nothing or a city selected, both circles go dark and no border is drawn.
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
    // A unit aboard a ship keeps its circle but gets no range border.
    if (!fighter || (unit && unit->isLoadedOnShip())) return;
    int32_t range = 0;
    try {
        if (!fighter->getSeriesConfig().israngeattack) return;
        const IUnit::EquippedItems items = getItemsOfPlayer(e->o);
        range = fighter->getAttackRange(&items);
    } catch (const std::exception& error) {
        // A failed config lookup costs only the border, since the circle has been placed above.
        MyTaskManager::reportException(error);
        return;
    }
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;

    // The covered area is the unit's own hex plus rings 1 to range, without hexes off the map.
    // Leaving those out makes the border follow the map's edge there.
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
            // Only a side whose neighbour lies outside the area gets a piece. With range 1 in open
            // country the area has 7 hexes: the centre has no outer side and the six around it
            // have three each, which gives 18 pieces.
            if (inRange.count(neighbours[static_cast<size_t>(i)])) continue;
            GameObject* piece =
                placeMarker(mountain ? prefabs.attackRangeBorderDecal : prefabs.attackRangeBorder, h);
            // Pieces placed so far are already in the list, so the next call still clears them.
            if (!piece) return;
            // The 90 degrees about x lay the piece flat. The index i serves both as neighbour and
            // as rotation index, so neighbours_oddr and rotIndexToEulerY must keep the same order
            // of directions.
            piece->transform().localRotation =
                engine::Quaternion::euler({90.0f, Utils::rotIndexToEulerY(i), 0.0f});
            activeAttackRangeVisuals.push_back(piece);
        }
    }
}

// Adds one marker per claimed field, with a different template on mountains. Earlier markers stay
// in the list, so hideCityClaimedTiles has to run first or the tiles are marked twice.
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
    // Without a touch reader the position is divided by the screen size; the lower bound of 1
    // prevents a division by zero. The same conversion is applied to positions and to differences
    // between them.
    if (G::S && G::S->touchReader) return G::S->touchReader->normalizeScreenPos(screen);
    const auto& app = engine().app();
    return {screen.x / static_cast<float>(std::max(1, app.screenWidth)),
            screen.y / static_cast<float>(std::max(1, app.screenHeight))};
}

// Gives no hex when the ray hits nothing in layerMask. The hex may still lie off the map, so
// callers that need a real tile check isInMap themselves.
std::optional<Int2D> UnitInputController::hexUnder(Vector2 screenPosition) const {
    engine::RaycastHit hit;
    if (!TouchReader::raycast(screenPosition, hit, layerMask)) return std::nullopt;
    return Utils::vecToCoord(hit.point);
}

// A second finger ends path planning, because two fingers pan and zoom. The first finger starts
// planning only with my own unit selected, and only on the unit's hex, which begins an empty path,
// or on a hex of its stored move order, which resumes that path. Any other touch leaves the mode
// alone, so the drag moves the camera.
void UnitInputController::onFingerDown(const TouchReader::MyTouch& touch) {
    if (touch.fingerId == 1) {
        if (controlMode == Mode::PLANNING_MOVE) cancelMovePlanning();
        return;
    }
    if (touch.fingerId != 0 || controlMode != Mode::ENTITY_SELECTED) return;
    PlayerEntity* e = getSelectedEntity();
    const auto* unit = dynamic_cast<const IUnit*>(e);
    // This also covers a null selection, since the cast above then gives null and e is not read.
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
    // With a stored path A, B, C, grabbing B keeps A, B and needs a redraw at once to drop C.
    // Grabbing C keeps the whole path, which is drawn already.
    const bool shortened = at + 1 != path.end();
    controlMode = Mode::PLANNING_MOVE;
    // Appending is enough because cancelMovePlanning and planMoveCommand both leave plannedPath
    // empty.
    plannedPath.insert(plannedPath.end(), kept.begin(), kept.end());
    newMoveCommandEverWasLongerThan0 = true;
    if (shortened) showPathInPlanning();
}

// Pressing the unit's own hex has already switched to PLANNING_MOVE, so a tap there arrives here
// in that mode. It is cancelled first because onTap acts only in the two selection modes; then the
// tap can move on to the next entity of the hex. A real drag ends in an order instead.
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
    // The sign is turned so that the map follows the finger. On a screen 1000 pixels wide, plain
    // division by screen size turns a drag of 10 pixels to the right in 0.02 s into -0.01 / 0.02 =
    // -0.5 screen widths per second.
    camera->setSpeed(normalized(touch.deltaPosition * -1.0f) / dt);
}

// Pans by the mean movement of the two fingers and zooms by the change of the gap between them, so
// fingers moving apart evenly zoom without panning. The gap before is rebuilt by taking each
// finger's delta off its position.
void UnitInputController::onDoubleFingerMove(const TouchReader::MyTouch& t1, const TouchReader::MyTouch& t2) {
    const float dt = engine().deltaTime();
    CameraController* camera = entityContext ? entityContext->cameraController : nullptr;
    if (!camera || dt <= 0.0f) return;
    camera->setSpeed(normalized((t1.deltaPosition + t2.deltaPosition) * -1.0f) * 0.5f / dt);
    const Vector2 before = normalized((t1.position - t1.deltaPosition) - (t2.position - t2.deltaPosition));
    const Vector2 now = normalized(t1.position - t2.position);
    // Positive while the fingers close in: a normalized gap shrinking from 0.4 to 0.3 in 0.02 s
    // gives 5.
    camera->setZoomSpeed((before.magnitude() - now.magnitude()) / dt);
}

// Decides what a tap on a hex means, in fixed order: the intercept hook first, then the next
// entity of the selected hex, then a ranged attack, then a new selection. A tap on a hex with
// neither player entities nor map entities clears the selection.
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
        // A unit aboard a ship does not step the rotator; a tap on its hex goes on to the checks
        // below like any other hex.
        if (selected && h == selected->p && !(unit && unit->isLoadedOnShip())) {
            selectedEntitiesRotator.getNext();
            return onEntitySelect();
        }
        if (players.empty()) {
            if (!mapEntities.empty()) return selectMapEntity(*mapEntities[0]);
            return resetAllSelections();
        }
        const auto* mine = dynamic_cast<const MilitaryUnit*>(selected);
        // Only the first entity of the hex decides whether this is an attack. If one of the
        // conditions fails, the tap selects the enemy instead of attacking it.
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
    // Called for each movement of the planning finger and changes plannedPath by at most one hex
    // per call. The path holds the hexes after the unit's own one, so the starting hex is never
    // part of it.
    const std::optional<Int2D> hit = hexUnder(screenPosition);
    PlayerEntity* selected = getSelectedEntity();
    const auto* u = dynamic_cast<const IUnit*>(selected);
    if (!hit || !u) return;
    const Int2D h = *hit;
    // The unit's own hex matters only when the path has one hex, where going back clears it. With
    // an empty path there is nothing to undo, and a longer path may not lead back through its
    // start.
    if (plannedPath.size() != 1 && h == selected->p) return;
    // A path never crosses itself; stepping back onto the second-to-last hex shortens it.
    for (size_t k = 0; k < plannedPath.size(); ++k)
        if (plannedPath[k] == h && k + 2 != plannedPath.size()) return;
    if (!isInMap(h)) return;
    // With a path A, B, C, a finger on B removes C, while a finger on A or resting on C has
    // already been turned away by the loop above.
    if (plannedPath.size() > 1 && h == plannedPath[plannedPath.size() - 2]) {
        plannedPath.pop_back();
    } else if (plannedPath.size() == 1 && h == selected->p) {
        plannedPath.clear();
    } else {
        const HexTile tile = getTileOrDefault(h);
        const auto ships = getAllEntitiesAt<TransportUnit>(h);
        const bool myShip = !ships.empty() && ships[0]->isMine();
        const bool city = !getAllEntitiesAt<City>(h).empty();
        // A hex with a city, or one whose first ship is mine, can be entered even if the unit
        // cannot walk on its terrain. Movement range is not checked here: a path may exceed it,
        // and the part beyond is drawn in another style.
        if (tile.fR != -2 && !u->canWalkOnTerrain(tile) && !myShip && !city) return;
        const Int2D from = plannedPath.empty() ? selected->p : plannedPath.back();
        // A finger that moves fast enough to skip a hex adds nothing until it is next to the
        // path's end again.
        if (!Utils::adjacentFields_oddr(from, h)) return;
        plannedPath.push_back(h);
        newMoveCommandEverWasLongerThan0 = true;
    }
    showPathInPlanning();
}

// Wraps the path in a temporary order so that it is drawn just like a stored one. The id and start
// must be the unit's, as the drawing is filed under the id and the entity is looked up by both.
// The order dies with this call, so no receiver may keep its pointer.
void UnitInputController::showPathInPlanning() {
    const PlayerEntity* selected = getSelectedEntity();
    if (!selected) return;
    UnitCommand order;
    order.commandType = UnitCommand::CommandType::MOVE;
    order.uniqueid = selected->i;
    order.startpoint = selected->p;
    order.moveTo = plannedPath;
    redisplaySelectedEntityCommand(&order);
}

void UnitInputController::cancelMovePlanning() {
    plannedPath.clear();
    controlMode = Mode::ENTITY_SELECTED;
    // A stored order is drawn again in place of the planned path. If the finger never added a hex,
    // its drawing was not touched and no redraw is needed.
    if (newMoveCommandEverWasLongerThan0) redisplaySelectedEntityCommand(nullptr);
    newMoveCommandEverWasLongerThan0 = false;
}

void UnitInputController::planMoveCommand() {
    // A drag that ended back on the unit's hex leaves no path and counts as a cancel, not as an
    // empty order.
    if (plannedPath.empty()) return cancelMovePlanning();
    UnitCommand order;
    order.commandType = UnitCommand::CommandType::MOVE;
    order.moveTo = std::move(plannedPath);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next
    // planning.
    plannedPath = {};
    newMoveCommandEverWasLongerThan0 = false;
    controlMode = Mode::ENTITY_SELECTED;
    confirmNewUnitCommand(order);
}

void UnitInputController::tryPlanRangedAttack(PlayerEntity* target) {
    auto* victim = dynamic_cast<const MilitaryPlayerEntity*>(target);
    if (!victim) return warn("cannot_bombard_civil_units");
    const PlayerEntity* selected = getSelectedEntity();
    const auto* shooter = dynamic_cast<const MilitaryPlayerEntity*>(selected);
    if (!shooter) return;
    const IUnit::EquippedItems items = getItemsOfPlayer(shooter->o);
    if (Utils::oddr_distance(shooter->p, victim->p) > shooter->getAttackRange(&items))
        return warn("not_enough_attack_range");
    // The casual-world rule applies to the world map only; the campaign has its own enemies.
    if (dynamic_cast<const MapView*>(entityContext) && !fightable(*victim)) return warnCasualWorld();
    if (G::S && G::S->prefabStorage && G::S->mainSoundSystem)
        if (const auto* prefab = G::S->prefabStorage->getPlayerEntityPrefab(*shooter))
            if (const SoundStorage::Sound* sound = prefab->getRandomRangedAttackPlannedSound())
                G::S->mainSoundSystem->playGlobalSound(sound);
    UnitCommand order;
    order.commandType = UnitCommand::CommandType::RANGEATTACK;
    order.uniqueid = shooter->i;
    order.startpoint = shooter->p;
    order.destination = victim->p;
    confirmNewUnitCommand(order);
}

// Draws the selected unit's order, taking override in place of the stored one, and the orders of
// other units nearby. The selected unit has to be in one of the ally dictionaries, since even an
// override is drawn only when its id turns up there.
void UnitInputController::redisplaySelectedEntityCommand(const UnitCommand* override) {
    const PlayerEntity* selected = getSelectedEntity();
    if (!selected) return;
    const int64_t selectedId = selected->i;
    const Int2D selectedHex = selected->p;
    for (const Player::Units* units : getAllyUnitDicts()) {
        for (const auto& [id, record] : *units) {
            if (id != selectedId) {
                // Orders already drawn are kept, so a path that grows hex by hex rebuilds only the
                // selected unit's drawing.
                if (record.command && !visibleCommands.contains(id) &&
                    Utils::oddr_distance(record.p, selectedHex) <= ALLY_COMMAND_DISTANCE)
                    displayCommand(*record.command);
                continue;
            }
            const UnitCommand* shown = override ? override : record.command.get();
            if (!shown) continue;
            displayCommand(*shown);
            if (myUnitControlDisplay) myUnitControlDisplay->displayUnitCommand(shown);
        }
    }
    // The selected unit's order is drawn last, over the others.
    if (const auto* drawn = visibleCommands.tryGet(selectedId))
        if (GameObject* live = drawn->get()) live->setAsLastSibling();
}

// The previous drawing under the same id goes first, even if nothing replaces it. This is how a
// path shortened to zero hexes vanishes: visualizeCommand returns null for it.
void UnitInputController::displayCommand(const UnitCommand& order) {
    if (auto* old = visibleCommands.tryGet(order.uniqueid)) {
        if (GameObject* live = old->get()) engine().destroy(live);
        visibleCommands.remove(order.uniqueid);
    }
    const PlayerEntity* selected = getSelectedEntity();
    GameObject* drawn = visualizeCommand(order, selected && selected->i == order.uniqueid);
    if (!drawn) return;
    visibleCommands.insert(order.uniqueid, drawn);
    if (visibleUnitCommandParent) drawn->setParent(visibleUnitCommandParent, false);
}

namespace {

// A piece of a drawn order: the asset's template, or a bare object of that name where the engine
// has no such template (an asset registry without it).
GameObject* makePiece(engine::Engine& e, const std::string& templateName, GameObject* parent) {
    if (!templateName.empty() && e.templates().has(templateName)) return e.instantiate(templateName, parent);
    return e.createObject(templateName.empty() ? "piece" : templateName, parent);
}

const PrefabStorage* prefabs() {
    return G::S ? G::S->prefabStorage : nullptr;
}

}  // namespace

// Builds the drawing under a new root that the caller has to file or destroy. Returns null for a
// move without hexes or when the entity is not found at the order's start; order types other than
// move and ranged attack give a root without pieces.
GameObject* UnitInputController::visualizeCommand(const UnitCommand& order, bool isSelected) {
    using Type = UnitCommand::CommandType;
    if (order.commandType == Type::MOVE && (!order.moveTo || order.moveTo->empty())) return nullptr;
    PlayerEntity* entity = getById(order.startpoint, order.uniqueid);
    if (!entity) return nullptr;
    engine::Engine& e = engine();
    GameObject* root = e.createObject("unitcommand-" + std::to_string(order.uniqueid));
    root->transform().localPosition = Utils::coordToVec(order.startpoint, MARKER_HEIGHT);
    const PrefabStorage* assets = prefabs();

    if (order.commandType == Type::RANGEATTACK) {
        GameObject* circle = makePiece(e, assets ? assets->enemyTargetCircleDecalPrefab : "", root);
        circle->transform().setPosition(Utils::coordToVec(order.destination, MARKER_HEIGHT));
        GameObject* arrow = makePiece(e, assets ? assets->rangedAttackArrow : "", root);
        arrow->transform().setPosition(Utils::coordToVec(order.startpoint, ARROW_HEIGHT));
        arrow->transform().setRotation(Utils::getPreciseRotation(order.startpoint, order.destination));
        // Only z grows with distance: for a target 3 tile widths away it is 0.8 * 3 = 2.4.
        arrow->transform().localScale = {
            0.8f, 0.5f, 0.8f * Utils::distanceInTilewidthFractions(order.startpoint, order.destination)};
        return root;
    }
    if (order.commandType != Type::MOVE) return root;

    const std::vector<Int2D>& path = *order.moveTo;
    int32_t range = 0;
    if (const auto* unit = dynamic_cast<const IUnit*>(entity)) {
        const IUnit::EquippedItems items = getItemsOfPlayer(entity->o);
        try {
            range = static_cast<int32_t>(unit->getRange(&items));
        } catch (const std::exception& error) {
            // The range then stays 0, so the path is still drawn, with each hex of positive cost
            // shown as out of range.
            MyTaskManager::reportException(error);
        }
    }
    const bool military = dynamic_cast<const MilitaryPlayerEntity*>(entity) != nullptr;
    // A piece is within range while the summed movement cost up to its hex does not exceed the range.
    int32_t cost = getTileOrDefault(path[0]).getMovementCost();
    for (size_t k = 1; k <= path.size(); ++k) {
        const Int2D from = k == 1 ? order.startpoint : path[k - 2];
        getPathPart(isSelected, military, from, path[k - 1], cost <= range)->setParent(root, true);
        if (k < path.size()) cost += getTileOrDefault(path[k]).getMovementCost();
    }
    return root;
}

// Builds one step of a path: the line between two hexes, the point on the far one as its child
// and, below that, a target circle if needed. Destroying the line's parent therefore removes the
// whole step. Both hexes must be neighbours, or the direction search below finds nothing.
GameObject* UnitInputController::getPathPart(bool isSelected, bool isMilitary, Int2D from, Int2D to,
                                             bool withinRange) {
    engine::Engine& e = engine();
    const PrefabStorage* assets = prefabs();
    std::string pointName, lineName;
    if (assets) {
        if (!isSelected) {
            pointName = assets->pathPoint3Sprite;
            lineName = assets->pathLine3Sprite;
        } else if (withinRange) {
            pointName = assets->pathPoint1Sprite;
            lineName = assets->pathLine1Sprite;
        } else {
            pointName = assets->pathPoint2Sprite;
            lineName = assets->pathLine2Sprite;
        }
    }
    const Vector3 a = Utils::coordToVec(from, MARKER_HEIGHT);
    const Vector3 b = Utils::coordToVec(to, MARKER_HEIGHT);
    GameObject* line = makePiece(e, lineName, nullptr);
    line->transform().setPosition((a + b) * 0.5f);
    // In odd-r coordinates the step to a neighbour depends on whether the row is odd; in axial
    // ones the same six steps hold everywhere, so the step can be looked up in a single table.
    const Int2D step = Utils::oddr_to_axial(to) - Utils::oddr_to_axial(from);
    const auto& offsets = Utils::adjacentOffsetsAxial;
    const auto d = static_cast<float>(std::find(offsets.begin(), offsets.end(), step) - offsets.begin());
    // Each offset stands for another 60 degrees: index 0 gives -90 and index 2 gives 30. The order
    // of adjacentOffsetsAxial therefore fixes the line's heading.
    line->transform().setRotation(engine::Quaternion::euler({90.0f, d * 60.0f - 90.0f, 0.0f}));
    GameObject* point = makePiece(e, pointName, line);
    point->transform().setPosition(b);

    const std::vector<MilitaryPlayerEntity*> fighters = getAllEntitiesAt<MilitaryPlayerEntity>(to);
    // Applies to each hex along the path, not just the last, and looks only at the first fighter
    // there.
    if (isMilitary && !fighters.empty() && fighters[0]->isEnemy() && fightable(*fighters[0])) {
        GameObject* circle = makePiece(e, assets ? assets->enemyTargetCircleDecalPrefab : "", point);
        circle->transform().setPosition(b);
    }
    return line;
}

void UnitInputController::hideUnitCommands() {
    // Without a parent (a map built without one) the drawn orders stand alone.
    for (const auto& [id, drawn] : visibleCommands)
        if (GameObject* live = drawn.get()) engine().destroy(live);
    visibleCommands.clear();
    if (!visibleUnitCommandParent) return;
    // This sweep takes everything under the parent, tracked or not, so nothing that should outlive
    // a selection may be placed there.
    for (GameObject* child : visibleUnitCommandParent->children()) engine().destroy(child);
}

// Tells whether the unit could stand on the hex next to what is already there. Civil units and all
// others count as two kinds, and one of the same kind blocks: a civil unit may join my fighter but
// not a second civil unit. With avoidEnemies, anything not mine blocks; without it, enemies are
// ignored.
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
    // The callbacks hold a bare this, so the subscriptions must not outlive the controller. They
    // are kept in members for onDisable to release.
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
    // Registers simple substitutes for marker templates the registry does not have. Existing ones
    // are left alone, so a second call adds nothing. An empty name counts as present and is
    // skipped.
    engine::Engine* e = engine::Engine::current();
    if (!e || !G::S || !G::S->prefabStorage) return;
    const PrefabStorage& p = *G::S->prefabStorage;
    const auto has = [e](const std::string& name) { return name.empty() || e->templates().has(name); };
    // Round markers on the ground, in world units (a hex is 24 across).
    struct Decal {
        const std::string& name;
        engine::Vector2 size;
        engine::Color color;
    };
    const engine::Color within{1.f, 1.f, 1.f, 0.9f}, beyond{1.f, 0.75f, 0.2f, 0.9f},
        other{0.7f, 0.8f, 1.f, 0.6f};
    const Decal decals[] = {
        {p.pathPoint1Sprite, {7.f, 7.f}, within},
        {p.pathPoint2Sprite, {7.f, 7.f}, beyond},
        {p.pathPoint3Sprite, {6.f, 6.f}, other},
        {p.enemyTargetCircleDecalPrefab, {20.f, 20.f}, {0.95f, 0.15f, 0.1f, 0.55f}},
    };
    const Decal suggestions[] = {
        {p.pathSuggestionPartPrefab, {8.f, 8.f}, {1.f, 0.9f, 0.3f, 0.9f}},
    };
    // The factories run long after this method, so they copy name, size and colour; the Decal
    // entries hold only a reference to the name.
    for (const Decal& d : suggestions)
        if (!has(d.name))
            e->templates().registerTemplate(
                d.name, [sprite = d.name, size = d.size, color = d.color](GameObject& root) {
                    GroundDecal::build(root, sprite, size, color);
                });
    // The hint over a unit to tap stands upright above it, facing the camera.
    for (const std::string* name :
         {&p.entitySelectSuggestionMinePrefab, &p.entitySelectSuggestionEnemyPrefab})
        if (!has(*name))
            e->templates().registerTemplate(*name, [sprite = *name](GameObject& root) {
                auto* s = root.addComponent<engine::SpriteRenderer>();
                s->sprite = sprite;
                s->size = {6.f, 6.f};
                s->color = {1.f, 0.9f, 0.3f, 1.f};
            });
    for (const Decal& d : decals)
        if (!has(d.name))
            e->templates().registerTemplate(
                d.name, [sprite = d.name, size = d.size, color = d.color](GameObject& root) {
                    GroundDecal::build(root, sprite, size, color);
                });
    // A path line runs along its own y axis from one hex centre to the next; getPathPart lays it flat.
    const std::pair<const std::string&, engine::Color> lines[] = {
        {p.pathLine1Sprite, within}, {p.pathLine2Sprite, beyond}, {p.pathLine3Sprite, other}};
    // The captures are written as copies because name and color are structured bindings, and name
    // is a reference into the prefab storage.
    for (const auto& [name, color] : lines)
        if (!has(name))
            e->templates().registerTemplate(name, [sprite = name, color = color](GameObject& root) {
                auto* s = root.addComponent<engine::SpriteRenderer>();
                s->sprite = sprite;
                s->size = {2.5f, static_cast<float>(Config::x_offset)};
                s->color = color;
            });
    // The ranged arrow is turned and stretched from the shooter's hex to the target's; its shaft, a
    // stand-in box, reaches from one to the other: the box is 6 units across before scaling, and the
    // arrow's scale is (0.8, 0.5, 0.8 x the distance in hex widths).
    if (!has(p.rangedAttackArrow))
        e->templates().registerTemplate(p.rangedAttackArrow, [](GameObject& root) {
            // For a target 3 hexes away the root's z scale is 2.4. The box is 6 * x_offset / 4.8 =
            // 1.25 x_offset long, which becomes 3 x_offset, and its centre at 0.625 x_offset moves
            // to 1.5 x_offset, halfway to the target.
            GameObject* shaft = root.engine().createObject("Shaft", &root);
            shaft->transform().localPosition = {0.f, -1.f,
                                                static_cast<float>(Config::x_offset) * 0.5f / 0.8f};
            shaft->transform().localScale = {0.625f, 0.6f,
                                             static_cast<float>(Config::x_offset) / (6.f * 0.8f)};
            shaft->addComponent<engine::MeshRenderer>()->sharedMaterial =
                &root.engine().materials().get("materials/markers/ranged_arrow");
        });
    // These get empty templates, because placeMarker instantiates by name without the fallback
    // makePiece has. The result is an object without visuals that can be positioned and tracked as
    // usual.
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
        if (!has(name)) e->templates().registerTemplate(name, [](GameObject&) {});
}

// The circle starts hidden; updateUnitCircleDecals later moves and shows the one that fits the
// selected unit.
GameObject* UnitInputController::buildSelectionCircle(GameObject& parent, const std::string& name,
                                                      bool enemy) {
    GameObject* circle = parent.engine().createObject(name, &parent);
    GroundDecal::build(*circle, enemy ? "markers/select_enemy" : "markers/select_mine", {22.f, 22.f},
                       enemy ? engine::Color{1.f, 0.2f, 0.15f, 0.7f} : engine::Color{1.f, 1.f, 1.f, 0.7f});
    circle->setActive(false);
    return circle;
}

// The lambda captures nothing and reads openCasualWorldInfo only when it runs, so the handler may
// be set after the message was posted. Without language storage the key itself is shown.
void UnitInputController::warnCasualWorld() {
    if (!G::S || !G::S->toastManager) return;
    const char* key = "casual-world-wont-attack-warning";
    G::S->toastManager->postWarningMessage(G::S->languageStorage ? G::S->languageStorage->getText(key) : key,
                                           [] {
                                               if (openCasualWorldInfo) openCasualWorldInfo();
                                           });
}

// A rule check that throws is reported and counts as no. Such a target gets no circle on a path,
// and on the world map a ranged attack on it is refused.
bool UnitInputController::fightable(const MilitaryPlayerEntity& target) {
    try {
        return ConfigManager::canIFightThisPlayerEntity(target.toRuleEntity());
    } catch (const std::exception& error) {
        MyTaskManager::reportException(error);
        return false;
    }
}

void UnitInputController::warn(const char* key) {
    if (!G::S || !G::S->toastManager) return;
    G::S->toastManager->postWarningMessage(G::S->languageStorage ? G::S->languageStorage->getText(key) : key);
}

// Takes a pointer to a member of SoundStorage, so a caller names the sound without first checking
// that the storage exists.
void UnitInputController::playSound(const SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

// The position is local to the entity context's object, so markers follow the map if it is moved.
// May return null; otherwise the caller has to keep the marker in order to destroy it later.
GameObject* UnitInputController::placeMarker(const std::string& templateName, Int2D hex) const {
    GameObject* parent = entityContext ? &entityContext->gameObject() : nullptr;
    GameObject* marker = engine().instantiate(templateName, parent);
    if (marker) marker->transform().localPosition = Utils::coordToVec(hex, MARKER_HEIGHT);
    return marker;
}
