/*
 * Writes the picked spawn hex or the end of a chat ban straight into my loaded record, without
 * sending anything.
 */
#include "world/actions/MyRecordController.h"

#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

bool MyRecordController::chooseSpawnPosition(Int2D hex) {
    LocalMe* me = PlayerManager::findMyself();
    if (!me) return false;
    me->capitalPosition = hex;
    return true;
}

void MyRecordController::setChatBlockedUntil(int64_t untilMs) {
    if (LocalMe* me = PlayerManager::findMyself()) me->chatBlockedUntil = untilMs;
}
