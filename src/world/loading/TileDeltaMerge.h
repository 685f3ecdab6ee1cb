#pragma once

#include <cstdint>
#include <map>

#include "world/model/TileStore.h"

// Merges a tile delta of "v1/getMiniMapTiles" into the store, its rounds, ticks and tiles in answer
// order: a tile seen with full vision records the round index (its round's position in ticksperRound,
// -1 when not there) and tick since which it is fully known and replaces an older record; a tile seen
// otherwise only fills a hex that was unknown. Leaves the store's cumulatedTillRound to the caller.
void mergeTileDelta(TileStore& store, const TileStore::Partial& delta,
                    const std::map<int32_t, int32_t>& ticksperRound);
