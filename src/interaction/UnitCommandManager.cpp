/*
 * Sets up the iterator over the player's own units.
 */
#include "interaction/UnitCommandManager.h"

#include "world/model/PlayerManager.h"

void UnitCommandManager::init() {
    const LocalMe& me = PlayerManager::getMyself();
    // Three units give the iterator 2, the last index; none give -1.
    const auto units = me.units ? static_cast<int32_t>(me.units->size()) : 0;
    allMyUnitsIterator = RotatingIndex(units - 1);
}
