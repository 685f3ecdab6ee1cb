#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/geometry/Int2D.h"
#include "world/model/HexTile.h"

class PlayerEntity;

// The map's chunks around the camera and what they hold. So far only the tiles of the loaded world;
// no chunk is generated yet, so no hex shows an entity. Main thread.
class MapManager {
public:
    // The chunks of the active window, as offsets from the chunk under the camera.
    static constexpr std::array<Int2D, 12> toActiveOffsets = {
        Int2D{-1, 2}, Int2D{0, 2}, Int2D{1, 2},  Int2D{2, 2}, Int2D{-1, 1}, Int2D{0, 1},
        Int2D{1, 1},  Int2D{2, 1}, Int2D{-1, 0}, Int2D{0, 0}, Int2D{1, 0},  Int2D{2, 0}};

    // The tile of the loaded world's tile store, else the default tile of the hex.
    static HexTile getTileOrDefault(Int2D hex);
    // The player entities on the hex at the shown position in entity hierarchy order; empty while
    // the hex's chunk is not generated.
    static std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex);
    // The entity with that id on the chunk of the hex; null while that chunk is not generated.
    static PlayerEntity* getByID(Int2D hex, int64_t id);

    // What the chunks do when the shown position changes; nothing while none is generated.
    static void onTickChange() {}
    // Any thread. Asks for the chunk to show the replay position again; no chunk is generated yet.
    static void requestTickChange(Int2D /*chunk*/, bool /*forceJump*/) {}
    // Drops the chunks' pending tick changes; none are asked for yet.
    static void clearChunkTickChangeRequests() {}
};
