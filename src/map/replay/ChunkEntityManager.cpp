#include "map/replay/ChunkEntityManager.h"

#include "map/streaming/Aufblende.h"
#include "map/views/IG.h"
#include "map/views/MapView.h"

ChunkEntityManager::ChunkEntityManager(ChunkActivityLoader& loader) : activityLoader(loader) {}

bool ChunkEntityManager::isCurrentMVOTickloaded() const {
    return currentLoadedRoundIndex == MapView::currentRoundIndex && currentLoadedTick == MapView::currentTick;
}

void ChunkEntityManager::onTickChange(bool /*forceJump*/) {
    if (isCurrentMVOTickloaded()) return;
    currentLoadedRoundIndex = MapView::currentRoundIndex;
    currentLoadedTick = MapView::currentTick;
    if (IG::S && IG::S->aufblende) IG::S->aufblende->activatedChunkFullyLoaded();
}

void ChunkEntityManager::freeEntityContainers() {
    currentLoadedRoundIndex = -10;
    currentLoadedTick = -10;
}
