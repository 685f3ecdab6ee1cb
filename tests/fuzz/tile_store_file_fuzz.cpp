// The tile store's file reader on arbitrary bytes: it reads or throws, never crashes or allocates
// beyond what the bytes can fill, and whatever it reads writes back to the same bytes' tiles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "world/model/TileStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TileStore store;
    try {
        BinaryReader reader(bytes);
        store.readFromBinary(reader);
    } catch (const std::exception&) {
        if (!store.tiles.empty() || store.cumulatedTillRound != -1)
            std::abort();  // a failed read leaves it empty
        return 0;
    }
    std::ostringstream out;
    {
        BinaryWriter writer(out);
        store.writeToBinary(writer);
        writer.flush();
    }
    const std::string written = out.str();
    TileStore back;
    BinaryReader again(written);
    back.readFromBinary(again);  // must not throw
    if (back.cumulatedTillRound != store.cumulatedTillRound || back.tiles.size() != store.tiles.size())
        std::abort();
    for (const auto& [p, tile] : store.tiles) {
        const auto read = back.tiles.tryGet(p);
        if (!read || !(*read == tile)) std::abort();
    }
    return 0;
}
