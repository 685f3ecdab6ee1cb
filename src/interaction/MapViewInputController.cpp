/*
 * Turns taps and button presses on the world map into unit orders, spawn choices, field claims and
 * camera moves. tapIntercept() picks the spawn, ping or claim handling from the player state, the
 * hooks and controlMode. Orders for the selected unit are built as new shared objects and handed
 * to UnitCommandManager. Claim planning is a small state machine: startFieldClaimPlanning() fills
 * the markers and sets the mode, fieldClaimTap() reads them, cancelFieldClaimPlanning() clears
 * both. Lookups answer empty, null or a default while no map or world is loaded, so callers need
 * no check of their own.
 */
#include "interaction/MapViewInputController.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ReportingSetup.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/OverlayMenuServices.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PlaneCollider.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/RuinenMenu.h"
#include "interaction/UnitCommandManager.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "map/views/EntityContext.h"
#include "interaction/InGameInteraction.h"
#include "map/views/MapView.h"
#include "world/actions/CityCommandManager.h"
#include "world/actions/MyRecordController.h"
#include "world/actions/ResearchController.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/Ruine.h"
#include "world/model/TransportUnit.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

using engine::GameObject;
using engine::Vector3;
using Mode = UnitInputController::ControlMode;

namespace {

// The layer of the map's ground, which every touch on the map hits.
constexpr int CLICK_PLANE_LAYER = 8;
// How far around the capital position spawnSearch() looks for a free land hex.
constexpr int SPAWN_SEARCH_RINGS = 3;

// Zero while no world is loaded, which makes getMapArea() answer nullopt.
int32_t mapSide() {
    auto* state = LoadedWorld::state();
    return state ? state->tiles_p_a : 0;
}

// False for every state while no world is loaded, so the spawn and defeat branches are then
// skipped.
bool playerStateIs(RemotePlayerState s) {
    auto* state = LoadedWorld::state();
    return state && state->playerState == s;
}

// My record, or null while none is loaded.
RealtimeCity* myCity(int64_t cityId) {
    LocalMe* me = PlayerManager::findMyself();
    return me ? me->realtimeCities.tryGet(cityId) : nullptr;
}

// Null without a context or without its camera; callers test the result and simply leave out the
// camera move.
CameraController* mapCamera(const EntityContext* context) {
    return context ? context->cameraController : nullptr;
}

// Reports without throwing: the caller carries on after it and has to return by itself.
void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error(what));
}

}  // namespace

// ---- the shared operations

void MapViewInputController::awake() {
    UnitInputController::awake();
    const LocalMe* me = PlayerManager::findMyself();
    // The argument is the last valid city index: three cities give 2, while no record or no city
    // gives -1. The count is the one at awake, which is why onSmartButtonPressed() checks each
    // index again against the current number of cities.
    cityTabIndex = RotatingIndex(me ? static_cast<int32_t>(me->realtimeCities.size()) - 1 : -1);
    if (playerStateIs(RemotePlayerState::SELECTINGSPAWNPOINT))
        fadeAwayStart = Aufblende::onFadeAwayStart->subscribe([this] { spawnSearch(); });
}

// The base handles the selection first, so the quest hook is given the entity that is selected by
// then.
void MapViewInputController::onEntitySelect() {
    UnitInputController::onEntitySelect();
    if (hooks.questEntitySelected) hooks.questEntitySelected(getSelectedEntity());
}

// An empty list covers both a hex with nothing on it and a map that gives no answer; callers can't
// tell the two apart.
std::vector<PlayerEntity*> MapViewInputController::getAllEntitiesAt(Int2D hex) const {
    if (!InGameInteraction::S || !InGameInteraction::S->mapManager) return {};
    return InGameInteraction::S->mapManager->getAllEntitiesAt<PlayerEntity>(hex).value_or(
        std::vector<PlayerEntity*>{});
}

std::vector<MapEntity*> MapViewInputController::getAllMapEntitiesAt(Int2D hex) const {
    if (!InGameInteraction::S || !InGameInteraction::S->mapManager) return {};
    return InGameInteraction::S->mapManager->getAllEntitiesAt<MapEntity>(hex).value_or(
        std::vector<MapEntity*>{});
}

PlayerEntity* MapViewInputController::getById(Int2D pos, int64_t id) const {
    return InGameInteraction::S && InGameInteraction::S->mapManager
               ? InGameInteraction::S->mapManager->getByID<PlayerEntity>(pos, id)
               : nullptr;
}

bool MapViewInputController::allowedToCommandUnits() const {
    return MapView::isInLastRoundAndTick();
}

// Answers for my own units only. The pointer leads into the unit's record in my player data and is
// not owned by the caller, so it must not be kept beyond a change of that record.
const UnitCommand* MapViewInputController::getCommandForUnit(const IUnit& unit) const {
    if (!LoadedWorld::state() || !unit.e().isMine()) return nullptr;
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || !me->units) return nullptr;
    const Player::RealtimeUnit* record = me->units->tryGet(unit.e().i);
    return record && record->command ? &*record->command : nullptr;
}

// Returns true for a tap used up by the spawn choice or by a ping, and false otherwise, even when
// the tap has just claimed a field. The spawn check comes first, so neither pings nor claims
// happen while a spawn point is being chosen.
bool MapViewInputController::tapIntercept(Int2D hex, const std::vector<PlayerEntity*>& players,
                                          const std::vector<MapEntity*>& mapEntities) {
    closeRuineIfOpen();
    if (playerStateIs(RemotePlayerState::SELECTINGSPAWNPOINT)) {
        const HexTile tile = getTileOrDefault(hex);
        const bool free =
            players.empty() && mapEntities.empty() && tile.fR != -1 && tile.t == HexTerrain::LAND;
        // The order of the two tests matters: chooseSpawnPosition() is called only for a free hex,
        // and its refusal leads to the same warning as an occupied one.
        if (!free || !MyRecordController::chooseSpawnPosition(hex)) {
            warn("cantspawnherewarning");
        } else {
            playSound(&SoundStorage::selectTickButton);
            repositionSpawnSelectSettler(hex);
        }
        return true;
    }
    // While the ping mode is on the tap counts as used even if no send hook is installed.
    if (hooks.isPingingTile && hooks.isPingingTile()) {
        if (hooks.sendTilePing) hooks.sendTilePing(hex);
        return true;
    }
    if (controlMode == Mode::PLANNING_CITY_EXPANSION) fieldClaimTap(hex);
    return false;
}

// Reacts to ruins only. Every refusal comes before resetAllSelections(), so a tap that is turned
// down leaves the current selection as it was.
void MapViewInputController::selectMapEntity(MapEntity& entity) {
    auto* ruine = dynamic_cast<Ruine*>(&entity);
    if (!ruine) return;
    if (playerStateIs(RemotePlayerState::DEFEAT) || playerStateIs(RemotePlayerState::SELECTINGSPAWNPOINT))
        return;
    // During a tutorial ruins stay shut until getUnlockedTuppiCount() is above zero; a missing
    // research controller counts as zero.
    if (hooks.inAnyTutorial && hooks.inAnyTutorial()) {
        const ResearchController* research =
            InGameInteraction::S ? InGameInteraction::S->researchController : nullptr;
        if (!research || research->getUnlockedTuppiCount() == 0) return;
    }
    // A ruin opens only at the newest tick, under the same condition as giving orders.
    if (!allowedToCommandUnits()) return warn("onlyinplaymode");
    resetAllSelections();
    if (CameraController* camera = mapCamera(entityContext))
        camera->focusOn(Utils::coordToVec(ruine->p, 0.0f) + Vector3{0.0f, 0.0f, 30.0f},
                        CameraController::TransitionMode::SMOOTH, 0.7f);
    if (InGameInteraction::S && InGameInteraction::S->ruinenMenu)
        InGameInteraction::S->ruinenMenu->open(*ruine);
    playSound(&SoundStorage::ruineClicked);
}

// Ties claim planning to the selection: a general reset also removes the claim markers. Outside
// that mode the call does nothing.
void MapViewInputController::onResetAllSelections() {
    cancelFieldClaimPlanning();
}

HexTile MapViewInputController::getTileOrDefault(Int2D hex) const {
    return MapManager::getTileOrDefault(hex);
}

// The upper bound is exclusive. With a side of 100 and a BORDER of 2, x and y may run from 2 to
// 97.
bool MapViewInputController::isInMap(Int2D hex) const {
    const int32_t end = mapSide() - BORDER;
    return hex.x >= BORDER && hex.x < end && hex.y >= BORDER && hex.y < end;
}

std::optional<UnitInputController::MapArea> MapViewInputController::getMapArea() const {
    // The last hex is inclusive here, unlike the end in isInMap(), hence the extra 1: a side of
    // 100 and a BORDER of 2 give 97. The two must be changed together.
    const int32_t last = mapSide() - BORDER - 1;
    // The map has no inner hexes. With a BORDER of 2 a side of 4 gives last = 1 and no area, while
    // a side of 5 gives 2 and an area of one hex.
    if (last < BORDER) return std::nullopt;
    return MapArea{{BORDER, BORDER}, {last, last}};
}

// Completes a planned command with the selected unit's id and position and sends it. The caller's
// command stays untouched, since the changes go into a copy.
void MapViewInputController::confirmNewUnitCommand(const UnitCommand& command) {
    const PlayerEntity* unit = getSelectedEntity();
    if (!unit || !unit->isMine()) return;
    // A move needs a path with at least one hex; confirmMove() relies on this when it dereferences
    // moveTo.
    if (command.commandType == UnitCommand::CommandType::MOVE && (!command.moveTo || command.moveTo->empty()))
        return;
    auto order = std::make_shared<UnitCommand>(command);
    order->uniqueid = unit->i;
    order->startpoint = unit->p;
    // Runs before the send, because the order pointer is moved away in the next step.
    if (order->commandType == UnitCommand::CommandType::MOVE) confirmMove(*unit, *order);
    UnitCommandManager::sendNewUnitCommand(std::move(order));
}

// Gives the player feedback on a move: sound, warnings and the keep-or-destroy dialog. It decides
// nothing about the order itself; whichever way it returns, confirmNewUnitCommand() goes on to
// send it.
void MapViewInputController::confirmMove(const PlayerEntity& unit, const UnitCommand& order) {
    const std::vector<Int2D>& path = *order.moveTo;
    bool military = false;
    try {
        // The lookup may throw for a unit kind; this is reported and the unit is then treated as
        // not military, so the move still goes through with the plain path sound.
        military = ConfigManager::getUnitSeriesConfig(unit.t).ismilitary;
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
    bool enemyOnPath = false, fightableOnPath = false;
    if (military) {
        for (Int2D hex : path) {
            const auto fighters = getAllEntitiesAt<MilitaryPlayerEntity>(hex);
            // The first fighter stands for the whole hex.
            if (fighters.empty() || !fighters[0]->isEnemy()) continue;
            enemyOnPath = true;
            if (fightable(*fighters[0])) fightableOnPath = true;
        }
    }
    playSound(fightableOnPath ? &SoundStorage::pathPlanFightSound : &SoundStorage::pathPlanSound);
    // Warns only if none of the enemies met on the path may be fought. With two enemies of which
    // one is fightable, the fight sound plays and no warning appears.
    if (enemyOnPath && !fightableOnPath) warnCasualWorld();

    const auto* selfMilitary = dynamic_cast<const MilitaryUnit*>(&unit);
    const bool selfCivil = dynamic_cast<const CivilUnit*>(&unit) != nullptr;
    const City* attacked = nullptr;
    for (Int2D hex : path) {
        const std::vector<PlayerEntity*> here = getAllEntitiesAt(hex);
        if (here.empty()) continue;
        // Has to stay above the conflict check, whose continue would otherwise skip it. Later
        // hexes overwrite earlier ones, so the last enemy city on the path is the one the dialog
        // is about.
        if (auto* city = dynamic_cast<const City*>(here[0]); city && city->isEnemy()) attacked = city;
        // The conflict is reported at most until the hook says it is known; without a hook to
        // report to, the search is pointless.
        if (!hooks.setConflictingMovePlanned ||
            (hooks.conflictingMovePlanned && hooks.conflictingMovePlanned()))
            continue;
        // A conflict is a unit that is not an enemy and competes for the same kind of place: civil
        // against civil, or military against military of the same fieldtype. A civil unit and a
        // military unit on one hex do not conflict.
        const bool conflict = std::any_of(here.begin(), here.end(), [&](const PlayerEntity* e) {
            if (e->isEnemy()) return false;
            if (selfCivil) return dynamic_cast<const CivilUnit*>(e) != nullptr;
            const auto* other = dynamic_cast<const MilitaryUnit*>(e);
            return selfMilitary && other &&
                   other->getSeriesConfig().fieldtype == selfMilitary->getSeriesConfig().fieldtype;
        });
        if (conflict) hooks.setConflictingMovePlanned();
    }
    // Only a warlord's move that meets an enemy city raises the question of keeping or destroying
    // it.
    if (!attacked || unit.t != PlayerEntityType::WARLORD) return;
    const LocalMe* me = PlayerManager::findMyself();
    const bool protectedOwner =
        me && std::find(me->notConquerablePlayers.begin(), me->notConquerablePlayers.end(), attacked->o) !=
                  me->notConquerablePlayers.end();
    if (protectedOwner) return warn("not-conquerable-player-warning");
    if (InGameInteraction::S && InGameInteraction::S->mapViewCanvasController)
        InGameInteraction::S->mapViewCanvasController->showConquerOrDestroyDialog(*attacked);
}

void MapViewInputController::deleteUnitCommand() {
    if (const PlayerEntity* unit = getSelectedEntity())
        UnitCommandManager::deleteUnitCommand(unit->p, unit->i);
}

void MapViewInputController::changeToDestroyCommand() {
    const PlayerEntity* unit = getSelectedEntity();
    if (!unit) return;
    const std::shared_ptr<UnitCommand> stored = UnitCommandManager::getCurrentCommand(unit->i);
    // The destroy flag is added to a stored move only; with no stored order, or one of another
    // type, nothing is sent.
    if (!stored || stored->commandType != UnitCommand::CommandType::MOVE) return;
    // A copy: a refusal then restores the stored order as it was, without destroy.
    auto destroy = std::make_shared<UnitCommand>(*stored);
    destroy->destroy = true;
    UnitCommandManager::sendNewUnitCommand(std::move(destroy));
}

// Shared by the orders that need no path: city founding, delete, sleep and upgrade. It is silently
// nothing without a selected unit of mine.
void MapViewInputController::planSimpleOrder(UnitCommand::CommandType type) {
    const PlayerEntity* unit = getSelectedEntity();
    if (!unit || !unit->isMine()) return;
    auto order = std::make_shared<UnitCommand>();
    order->commandType = type;
    order->uniqueid = unit->i;
    order->startpoint = unit->p;
    UnitCommandManager::sendNewUnitCommand(std::move(order));
}

void MapViewInputController::planCitySpawn() {
    planSimpleOrder(UnitCommand::CommandType::CITYSPAWN);
    if (G::S && G::S->reportingSetup) G::S->reportingSetup->logEvent("cityFoundCommand", {});
}

// The hex itself and every ring up to the settler's vision range must be without a city. With a
// range of 3 a city at distance 3 forbids the founding and one at distance 4 does not. Hexes for
// which the map has no answer count as empty.
bool MapViewInputController::farEnoughFromOtherCitiesToSpawn(Int2D pos) const {
    if (!getAllEntitiesAt<City>(pos).empty()) return false;
    const int32_t vision = ConfigManager::getUnitConfig(PlayerEntityType::SETTLER, 0).visionrange;
    for (int32_t radius = 1; radius <= vision; ++radius)
        for (Int2D hex : Utils::ring_oddr(pos, radius))
            if (!getAllEntitiesAt<City>(hex).empty()) return false;
    return true;
}

void MapViewInputController::focusCamera(Int2D hex) {
    if (CameraController* camera = mapCamera(entityContext))
        camera->focusOn(Utils::coordToVec(hex, 0.0f), CameraController::TransitionMode::SMOOTH, -1.0f);
}

// Jumps to the next thing that wants attention: a free unit first, and only if there is none the
// next of my cities in turn. The id found is then looked up among the entities on its hex, so that
// the whole stack is selected with the right one in front of the player.
void MapViewInputController::onSmartButtonPressed() {
    const CameraController* camera = mapCamera(entityContext);
    if (camera && !camera->isDirectInputAllowed())
        return OverlayMenuServices::showTutorialBlockedFeatureWarning();
    LocalMe* me = PlayerManager::findMyself();
    if (!me) return;
    // Without a city there is nothing to rotate through, so the camera goes to the capital
    // position and free units are not considered.
    if (me->realtimeCities.empty()) {
        focusCamera(me->capitalPosition);
        return playSound(&SoundStorage::standardButton);
    }
    Int2D hex;
    int64_t id = -1;
    if (const Player::RealtimeUnit* unit = UnitCommandManager::getNextFreeUnit()) {
        hex = unit->p;
        id = unit->i;
    } else {
        const int32_t index = cityTabIndex.getNext();
        if (index < 0 || static_cast<size_t>(index) >= me->realtimeCities.size()) return;
        auto it = me->realtimeCities.begin();
        std::advance(it, index);
        hex = it->second.p;
        id = it->second.i;
    }
    focusCamera(hex);
    std::vector<PlayerEntity*> here = getAllEntitiesAt(hex);
    if (here.empty()) return playSound(&SoundStorage::standardButton);
    // The list is moved into the selection, which is fine only because the function returns in the
    // same statement.
    for (size_t k = 0; k < here.size(); ++k)
        if (here[k]->i == id) return selectEntities(std::move(here), static_cast<int32_t>(k));
    // Not on the hex itself: carried by the ship there.
    const std::vector<TransportUnit*> ships = getAllEntitiesAt<TransportUnit>(hex);
    if (ships.empty()) return;
    // Cargo slots may be null. Only the first ship on the hex is searched, and the carried unit is
    // selected alone, without the rest of the stack.
    for (const auto& cargo : ships[0]->a)
        if (cargo && cargo->e().i == id) return selectEntities({&cargo->e()}, -1);
}

// Gives the unit an order to be deleted, whereas deleteUnitCommand() takes back whatever order the
// unit has.
void MapViewInputController::planUnitDelete() {
    planSimpleOrder(UnitCommand::CommandType::DELETE);
}

void MapViewInputController::planUnitSleep() {
    planSimpleOrder(UnitCommand::CommandType::SLEEPING);
}

void MapViewInputController::planUnitUpgrade() {
    planSimpleOrder(UnitCommand::CommandType::UPGRADE);
}

// The pointers are borrowed from the players' own records and last no longer than those. Players
// without unit data are left out, so the list can be shorter than the alliance.
std::vector<const Player::Units*> MapViewInputController::getAllyUnitDicts() const {
    std::vector<const Player::Units*> out;
    if (!LoadedWorld::state()) return out;
    for (const auto& player : PlayerManager::getAlliesAndMyself())
        if (player && player->units) out.push_back(&*player->units);
    return out;
}

IUnit::EquippedItems MapViewInputController::getItemsOfPlayer(int64_t playerId) const {
    const auto player = LoadedWorld::state() ? PlayerManager::tryGetPlayer(playerId) : nullptr;
    return player ? player->equippedItems : IUnit::EquippedItems{};
}

DiplomacyStatus MapViewInputController::getTileStatus(Int2D hex) const {
    return RulesContext::current().getTileStatus(hex, PlayerManager::myPlayerId());
}

// ---- the world map's own

void MapViewInputController::citySelected(const City& city) {
    const RealtimeCity* mine = myCity(city.i);
    if (!mine) return report("citySelected: city " + std::to_string(city.i) + " is not one of mine");
    resetAllSelections();
    if (CameraController* camera = mapCamera(entityContext)) {
        // Stops panning and zooming still under way before the view switches to the city.
        camera->setSpeed(0.0f, 0.0f);
        camera->setZoomSpeed(0.0f);
    }
    if (InGameInteraction::S && InGameInteraction::S->ceo) InGameInteraction::S->ceo->switchToCityView(*mine);
}

void MapViewInputController::closeRuineIfOpen() {
    if (InGameInteraction::S && InGameInteraction::S->ruinenMenu) InGameInteraction::S->ruinenMenu->close();
}

void MapViewInputController::repositionSpawnSelectSettler(Int2D hex) {
    if (!spawnSelectSettler) return;
    spawnSelectSettler->setActive(true);
    spawnSelectSettler->transform().localPosition = Utils::coordToVec(hex, 0.0f);
}

void MapViewInputController::spawnSearch() {
    // Runs once: the subscription goes with its first call.
    fadeAwayStart.reset();
    LocalMe* me = PlayerManager::findMyself();
    if (!me || !entityContext) return;
    // Takes the first land hex without any entity. If the rings hold none, no choice is made and
    // the settler below still appears at the capital position.
    for (Int2D hex : entityContext->getNeighbourRingsInMap(me->capitalPosition, SPAWN_SEARCH_RINGS)) {
        if (getTileOrDefault(hex).t == HexTerrain::LAND && getAllEntitiesAt<Entity>(hex).empty()) {
            MyRecordController::chooseSpawnPosition(hex);
            break;
        }
    }
    repositionSpawnSelectSettler(me->capitalPosition);
}

// ---- field claims

void MapViewInputController::startFieldClaimPlanning(int64_t cityId) {
    const RealtimeCity* city = myCity(cityId);
    if (!city)
        return report("startFieldClaimPlanning: city " + std::to_string(cityId) + " is not one of mine");
    if (controlMode == Mode::PLANNING_CITY_EXPANSION) {
        // Copied before the reset, because cancelFieldClaimPlanning() sets the id back to -1 and
        // the comparison below would then never match.
        const int64_t planned = planningExpansionForCityId;
        resetAllSelections();
        if (planned == cityId) return playSound(&SoundStorage::standardButton2);
    } else {
        resetAllSelections();
    }
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    const int32_t range = ConfigManager::tables().cityMaxExpansionRange;
    for (Int2D field : city->cF) {
        showFieldYields(field);
        for (Int2D n : Utils::neighbours_oddr(field)) {
            if (Utils::oddr_distance(n, city->p) > range) continue;
            if (getTileStatus(n) != DiplomacyStatus::NEUTRAL) continue;
            // One hex can border several fields of the city; without this check it would get a
            // marker and yield icons for each of them.
            const bool known = std::any_of(nonSelectedDecals.begin(), nonSelectedDecals.end(),
                                           [n](const auto& c) { return c.first == n; });
            if (known) continue;
            GameObject* marker = nullptr;
            if (prefabs) {
                const bool mountain = getTileOrDefault(n).t == HexTerrain::MOUNTAIN;
                marker = placeMarker(mountain ? prefabs->notPlannedBorderExtensionDecal
                                              : prefabs->notPlannedBorderExtensionSprite,
                                     n);
            }
            // Stored even when no marker could be placed, since fieldClaimTap() goes by the hexes
            // in this list and not by the markers.
            nonSelectedDecals.emplace_back(n, marker);
            showFieldYields(n);
        }
    }
    // The hex {0, 0} stands for no claim. This must follow the loop above, as markClaimedField()
    // looks for the hex among the candidates collected there.
    if (city->claimedforNextRound != Int2D{0, 0}) markClaimedField(city->claimedforNextRound);
    // Id and mode are set last: the resets above would clear them again.
    planningExpansionForCityId = cityId;
    controlMode = Mode::PLANNING_CITY_EXPANSION;
    playSound(&SoundStorage::standardButton);
}

void MapViewInputController::showFieldYields(Int2D hex) {
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    const HexTile tile = getTileOrDefault(hex);
    auto place = [&](const std::string& name, Vector3 at) {
        GameObject* icon = placeMarker(name, hex);
        if (!icon) return;
        icon->transform().localPosition = at;
        icon->transform().localRotation = engine::Quaternion::identity;
        displayedFieldYields.push_back(icon);
    };
    // The factor times 50, rounded half to even, picks the icon: 0.25 gives 12.5 and so 12, while
    // 0.01 gives 0.5 and so 0, which shows nothing.
    int32_t food = 0;
    try {
        food = rulemath::roundHalfEven(
            ConfigManager::getTileBaseFoodBonusFactor(RuleTile{tile.t, tile.h, tile.f}) * 50.0f);
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
    // A yield that rounds to nothing shows no icon.
    if (food > 0 && !prefabs.foodIcon.empty()) {
        // Icons count from a yield of 1, and larger yields share the last one: with 10 icons a
        // yield of 12 gives min(11, 9) = 9. The check for an empty list above keeps size() - 1
        // from wrapping around.
        const size_t index = std::min(static_cast<size_t>(food - 1), prefabs.foodIcon.size() - 1);
        place(prefabs.foodIcon[index], Utils::coordToVec(hex, 10.0f) - Vector3{0.0f, 0.0f, 8.0f});
    }
    if (tile.t == HexTerrain::MOUNTAIN)
        place(prefabs.scienceMapIcon, Utils::coordToVec(hex, 16.0f) - Vector3{0.0f, 0.0f, 4.0f});
}

// Moves the chosen marker to another candidate: the plain marker there is hidden, the old chosen
// marker destroyed, and the plain marker of the former choice shown again. Choosing the same hex
// twice changes nothing.
void MapViewInputController::markClaimedField(Int2D hex) {
    if (selectedDecal.second && selectedDecal.first == hex) return;
    // Both values are taken before the loop, which replaces selectedDecal.second as soon as it
    // reaches the new hex; the former choice may come later in the list.
    const Int2D previous = selectedDecal.first;
    const bool hadChosen = static_cast<bool>(selectedDecal.second);
    for (auto& [n, marker] : nonSelectedDecals) {
        if (n == hex) {
            if (GameObject* m = marker.get()) m->setActive(false);
            if (GameObject* old = selectedDecal.second.get()) engine().destroy(old);
            GameObject* chosen = nullptr;
            if (G::S && G::S->prefabStorage) {
                const bool mountain = getTileOrDefault(hex).t == HexTerrain::MOUNTAIN;
                chosen = placeMarker(mountain ? G::S->prefabStorage->plannedBorderExtensionDecal
                                              : G::S->prefabStorage->plannedBorderExtensionSprite,
                                     hex);
            }
            selectedDecal.second = chosen;
        } else if (hadChosen && n == previous) {
            if (GameObject* m = marker.get()) m->setActive(true);
        }
    }
    selectedDecal.first = hex;
}

void MapViewInputController::fieldClaimTap(Int2D hex) {
    bool matched = false;
    for (const auto& candidate : nonSelectedDecals) {
        if (candidate.first != hex) continue;
        matched = true;
        CityCommandManager::newFieldPrioRequest(planningExpansionForCityId, hex);
        markClaimedField(hex);
        playSound(&SoundStorage::standardButton2);
        break;
    }
    // A tap beside the candidates ends the planning. It waits until the loop is over because
    // cancelling clears the list being walked.
    if (!matched) cancelFieldClaimPlanning();
}

void MapViewInputController::cancelFieldClaimPlanning() {
    // Without this guard a general reset would overwrite whatever other control mode is active.
    if (controlMode != Mode::PLANNING_CITY_EXPANSION) return;
    controlMode = Mode::NO_ENTITY_SELECTED;
    if (GameObject* chosen = selectedDecal.second.get()) engine().destroy(chosen);
    selectedDecal = {};
    // Hidden markers are destroyed too. The objects have to go before the list is cleared, since
    // it holds the handles used to reach them.
    for (const auto& candidate : nonSelectedDecals)
        if (GameObject* m = candidate.second.get()) engine().destroy(m);
    nonSelectedDecals.clear();
    planningExpansionForCityId = -1;
    for (const auto& icon : displayedFieldYields)
        if (GameObject* live = icon.get()) engine().destroy(live);
    displayedFieldYields.clear();
}

// ---- scene

MapViewInputController* MapViewInputController::build(engine::GameObject* parent) {
    GameObject* root = engine::Engine::current()->createObject("MapViewInput", parent);
    auto* input = root->addComponent<MapViewInputController>();
    buildParts(*input);
    return input;
}

// Sets up an input component already on its object; build() is the same with a new object. The tap
// helpers and markers need what is created here.
void MapViewInputController::buildParts(MapViewInputController& input) {
    engine::Engine& e = input.engine();
    registerMarkerTemplates();
    // The layer gets its name before the ground plane is put on it.
    engine::Layers::define(CLICK_PLANE_LAYER, "ClickPlane");
    GameObject* root = &input.gameObject();
    GameObject* ground = e.createObject("ClickPlane", root);
    ground->setLayer(CLICK_PLANE_LAYER);
    ground->transform().localPosition = {0.0f, CameraController::GROUND_HEIGHT, 0.0f};
    ground->addComponent<engine::PlaneCollider>();
    input.unitCircleDecal = buildSelectionCircle(*root, "UnitCircleDecal", false);
    input.enemyUnitCircleDecal = buildSelectionCircle(*root, "EnemyUnitCircleDecal", true);
    input.visibleUnitCommandParent = e.createObject("VisibleUnitCommands", root);
    input.spawnSelectSettler = e.createObject("SpawnSelectSettler", root);
    // Stays hidden until repositionSpawnSelectSettler() places it, so it appears only while a
    // spawn point is being chosen.
    input.spawnSelectSettler->setActive(false);
}
