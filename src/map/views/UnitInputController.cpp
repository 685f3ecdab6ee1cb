#include "map/views/UnitInputController.h"

#include "world/model/CivilUnit.h"
#include "world/model/IUnit.h"
#include "world/model/PlayerEntity.h"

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
