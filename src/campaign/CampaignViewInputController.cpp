/*
 * Serves the shared selection and order planning on the campaign map from the fight manager, which
 * is reached through the view. Entity lookups go to the manager, tile questions to the view or its
 * level details, and a unit's order lives in the command of its realtimeUnits entry:
 * confirmNewUnitCommand writes it, getCommandForUnit reads it, deleteUnitCommand empties it. The
 * view pointer is null until build links it and the manager exists only once the view is awake, so
 * the methods that need them test both and otherwise return an empty result or do nothing.
 */
#include "campaign/CampaignViewInputController.h"

#include <algorithm>
#include <stdexcept>

#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignUnitPlaceUI.h"
#include "campaign/CampaignView.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/TransportUnit.h"
#include "world/rules/ConfigManager.h"

std::vector<PlayerEntity*> CampaignViewInputController::getAllEntitiesAt(Int2D hex) const {
    if (!view || !view->fightManager) return {};
    // The manager answers with an optional; no value becomes an empty list, so callers handle just
    // one form of "nothing here".
    return view->fightManager->getAllEntitiesAt<PlayerEntity>(hex).value_or(std::vector<PlayerEntity*>{});
}

PlayerEntity* CampaignViewInputController::getById(Int2D pos, int64_t id) const {
    if (!view || !view->fightManager) return nullptr;
    if (PlayerEntity* found = view->fightManager->getById<PlayerEntity>(id)) return found;
    // pos matters only from here on: an id the manager does not find is looked for in a ship's
    // cargo on that hex.
    const std::vector<TransportUnit*> ships = getAllEntitiesAt<TransportUnit>(pos);
    if (ships.empty()) return nullptr;
    for (const auto& cargo : ships.front()->a)
        if (cargo && cargo->e().i == id) return &cargo->e();
    return nullptr;
}

const UnitCommand* CampaignViewInputController::getCommandForUnit(const IUnit& unit) const {
    if (!view || !view->fightManager) return nullptr;
    // Null stands for both a missing entry and an entry without an order. The pointer is borrowed
    // from the entry, so do not keep it across a confirm or delete for the same unit.
    const auto* entry = view->fightManager->realtimeUnits.tryGet(unit.e().i);
    return entry ? entry->command.get() : nullptr;
}

bool CampaignViewInputController::tapIntercept(Int2D hex, const std::vector<PlayerEntity*>& /*players*/,
                                               const std::vector<MapEntity*>& /*mapEntities*/) {
    if (!view || !view->isInUnitPlaceMode()) return false;
    view->unitPlaceMode->placeUnit(hex);
    // The tap is used up whatever placeUnit makes of the hex, so it does not fall through to
    // selection.
    return true;
}

void CampaignViewInputController::selectMapEntity(MapEntity& /*entity*/) {
    throw std::logic_error("MAP ENTITIES SOLLTE ES NICHT GEBEN IN DER CAMPAIGN");
}

HexTile CampaignViewInputController::getTileOrDefault(Int2D hex) const {
    return view ? view->getTileOrDefault(hex) : HexTile{};
}

bool CampaignViewInputController::isInMap(Int2D hex) const {
    return view && view->isInMap(hex);
}

void CampaignViewInputController::confirmNewUnitCommand(const UnitCommand& command) {
    PlayerEntity* unit = getSelectedEntity();
    if (!unit || !view || !view->fightManager) return;
    UnitCommand order = command;
    // Id and start come from the selected unit, whatever the caller filled in, so the order
    // matches the unit it is stored for.
    order.uniqueid = unit->i;
    order.startpoint = unit->p;
    if (order.commandType == UnitCommand::CommandType::MOVE) {
        bool military = false;
        // A failed config lookup must not cost the player the order: it is reported, and the unit
        // counts as non-military, which gives the plain path sound.
        try {
            military = ConfigManager::getUnitSeriesConfig(unit->t).ismilitary;
        } catch (const std::exception& e) {
            MyTaskManager::reportException(e);
        }
        bool fight = false;
        if (military && order.moveTo)
            for (Int2D hex : *order.moveTo) {
                // The first hex whose front fighter is an enemy decides: on a path A, B, C with an
                // enemy on B, C is not looked up. The result picks the sound and leaves the order
                // unchanged.
                const auto fighters = getAllEntitiesAt<MilitaryPlayerEntity>(hex);
                if (!fighters.empty() && fighters.front()->isEnemy()) {
                    fight = true;
                    break;
                }
            }
        playSound(fight ? &SoundStorage::pathPlanFightSound : &SoundStorage::pathPlanSound);
    }
    CampaignTutorialManager* tutorial = CS::S ? CS::S->tutorialManager : nullptr;
    // Asked before the entry is written, so a refusal leaves the earlier order in place. Without a
    // tutorial manager every order passes.
    if (tutorial && !tutorial->isCampaignCommandAllowed(order)) {
        // The refused order vanishes from the map; the stored one is drawn again.
        hideUnitCommands();
        redisplaySelectedEntityCommand(nullptr);
        return;
    }
    // Read now because order is moved from in the next step.
    const bool move = order.commandType == UnitCommand::CommandType::MOVE;
    if (auto* entry = view->fightManager->realtimeUnits.tryGet(unit->i))
        entry->command = std::make_shared<UnitCommand>(std::move(order));
    if (!move) redisplaySelectedEntityCommand(nullptr);
}

void CampaignViewInputController::deleteUnitCommand() {
    const PlayerEntity* unit = getSelectedEntity();
    if (unit && view && view->fightManager)
        if (auto* entry = view->fightManager->realtimeUnits.tryGet(unit->i)) entry->command.reset();
    // Runs even with nothing selected, so drawn orders disappear in any case.
    hideUnitCommands();
}

std::vector<const Player::Units*> CampaignViewInputController::getAllyUnitDicts() const {
    if (!view || !view->fightManager) return {};
    // Points at the live map, not a copy: later changes show through, and it is valid only as long
    // as the fight manager.
    return {&view->fightManager->realtimeUnits};
}

std::optional<UnitInputController::MapArea> CampaignViewInputController::getMapArea() const {
    if (!view || !view->levelDetails) return std::nullopt;
    std::optional<MapArea> box;
    for (const auto& [hex, tile] : view->levelDetails->tiles) {
        if (!view->isInMap(hex)) continue;
        // Starting from the first playable hex keeps made-up start values out of the box. Playable
        // hexes (3,7), (5,2), (4,9) give min (3,2) and max (5,9), both corners included; no
        // playable hex gives none.
        if (!box) {
            box = MapArea{hex, hex};
            continue;
        }
        box->min = {std::min(box->min.x, hex.x), std::min(box->min.y, hex.y)};
        box->max = {std::max(box->max.x, hex.x), std::max(box->max.y, hex.y)};
    }
    return box;
}

CampaignViewInputController* CampaignViewInputController::build(engine::GameObject& parent,
                                                                CampaignView& view) {
    engine::GameObject* root = parent.engine().createObject("CampaignViewInput", &parent);
    auto* input = root->addComponent<CampaignViewInputController>();
    registerMarkerTemplates();
    input->view = &view;
    input->entityContext = &view;
    view.inputController = input;
    input->unitCircleDecal = buildSelectionCircle(*root, "UnitCircleDecal", false);
    input->enemyUnitCircleDecal = buildSelectionCircle(*root, "EnemyUnitCircleDecal", true);
    input->visibleUnitCommandParent = parent.engine().createObject("VisibleUnitCommands", root);
    return input;
}
