#include "interaction/MapViewInputController.h"

#include "map/streaming/MapManager.h"
#include "map/views/IG.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/IUnit.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"

namespace {

int32_t mapSide() {
    const auto& state = GameStateLoader::currState;
    return state ? state->tiles_p_a : 0;
}

}  // namespace

HexTile MapViewInputController::getTileOrDefault(Int2D hex) const {
    return MapManager::getTileOrDefault(hex);
}

bool MapViewInputController::isInMap(Int2D hex) const {
    const int32_t end = mapSide() - BORDER;
    return hex.x >= BORDER && hex.x < end && hex.y >= BORDER && hex.y < end;
}

std::optional<UnitInputController::MapArea> MapViewInputController::getMapArea() const {
    const int32_t last = mapSide() - BORDER - 1;
    if (last < BORDER) return std::nullopt;
    return MapArea{{BORDER, BORDER}, {last, last}};
}

std::vector<PlayerEntity*> MapViewInputController::getAllEntitiesAt(Int2D hex) const {
    if (!IG::S || !IG::S->mapManager) return {};
    return IG::S->mapManager->getAllEntitiesAt<PlayerEntity>(hex).value_or(std::vector<PlayerEntity*>{});
}

PlayerEntity* MapViewInputController::getById(Int2D pos, int64_t id) const {
    return IG::S && IG::S->mapManager ? IG::S->mapManager->getByID<PlayerEntity>(pos, id) : nullptr;
}

const UnitCommand* MapViewInputController::getCommandForUnit(const IUnit& unit) const {
    if (!GameStateLoader::currState || !unit.e().isMine()) return nullptr;
    const LocalMe& me = PlayerManager::getMyself();
    if (!me.units) return nullptr;
    const Player::RealtimeUnit* record = me.units->tryGet(unit.e().i);
    return record && record->command ? &*record->command : nullptr;
}
