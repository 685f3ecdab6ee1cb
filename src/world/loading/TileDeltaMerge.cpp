#include "world/loading/TileDeltaMerge.h"

#include <iterator>

void mergeTileDelta(TileStore& store, const TileStore::Partial& delta,
                    const std::map<int32_t, int32_t>& ticksperRound) {
    // Room for the whole delta at once: a store carried from load to load is not regrown tile by tile.
    store.tiles.reserve(store.tiles.size() + delta.tileCount());
    for (const auto& [round, ticks] : delta.tilesPerRoundAndTick) {
        const auto known = ticksperRound.find(round);
        const int32_t roundIndex = known == ticksperRound.end()
                                       ? -1
                                       : static_cast<int32_t>(std::distance(ticksperRound.begin(), known));
        for (size_t i = 0; i < ticks.size(); ++i) {
            for (HexTile tile : ticks[i]) {
                // A code whose vision bits were 0 decodes to fT -1: seen with full vision at this tick.
                if (tile.fT == -1) {
                    tile.fR = roundIndex;
                    tile.fT = static_cast<int32_t>(i);
                } else {
                    tile.fR = -1;
                    tile.fT = -1;
                }
                if (!store.tiles.insert(tile.p, tile) && tile.fR != -1)
                    store.tiles.insert_or_assign(tile.p, tile);
            }
        }
    }
}
