// The tile delta answer's reader on arbitrary bytes: it reads or throws, never crashes or allocates
// beyond what the bytes can fill.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/model/TileStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TileStore::Partial partial;
    try {
        BinaryReader reader(bytes);
        partial.readFromBinary(reader);
    } catch (const std::exception&) {
        return 0;
    }
    // Every tile read is one 8-byte record of the answer.
    size_t tiles = 0;
    for (const auto& [round, ticks] : partial.tilesPerRoundAndTick)
        for (const auto& tick : ticks) tiles += tick.size();
    if (tiles * 8 > size) std::abort();
    for (const auto& [round, ticks] : partial.tilesPerRoundAndTick)
        for (const auto& tick : ticks)
            for (const auto& tile : tick) {
                if (tile.p.x < 0 || tile.p.y < 0) std::abort();
                (void)TileStore::encodeHextile(tile);
            }
    return 0;
}
