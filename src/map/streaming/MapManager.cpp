#include "map/streaming/MapManager.h"

#include "world/loading/GameStateLoader.h"

HexTile MapManager::getTileOrDefault(Int2D hex) {
    if (const auto& state = GameStateLoader::currState)
        if (auto tile = state->tileStore.tiles.tryGet(hex)) return *tile;
    return HexTile::getDefault(hex);
}

std::vector<PlayerEntity*> MapManager::getAllEntitiesAt(Int2D /*hex*/) {
    return {};
}

PlayerEntity* MapManager::getByID(Int2D /*hex*/, int64_t /*id*/) {
    return nullptr;
}
