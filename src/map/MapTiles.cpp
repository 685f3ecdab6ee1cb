/*
 * Reads one tile as a copy, so callers hold no pointer into the store.
 */
#include "map/MapTiles.h"

#include "world/model/LoadedWorld.h"

HexTile tileOrDefault(Int2D hex) {
    if (const auto* state = LoadedWorld::state())
        if (auto tile = state->tileStore.tiles.tryGet(hex)) return *tile;
    return HexTile::getDefault(hex);
}
