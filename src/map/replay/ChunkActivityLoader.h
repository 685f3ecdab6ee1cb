#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/geometry/Int2D.h"
#include "map/replay/ChunkEntityManager.h"

class TerrainChunk;

// The round activity of one chunk. No round carries activity yet: every round reads as empty, so the
// chunk shows no entity and no hex has an owner. Made on the chunk worker; used on the main thread.
class ChunkActivityLoader {
public:
    explicit ChunkActivityLoader(TerrainChunk& terrainChunk);

    // Lets the entity manager show the replay position. Main thread.
    void onTickChange(bool forceJump);
    // -10: no owner at the shown tick.
    int64_t getTileOwner(Int2D /*hex*/) const { return -10; }
    // The shown tick's entities of kind T on the hex; none while the round has no record.
    template <class T>
    std::optional<std::vector<T*>> getAllEntitiesAt(int32_t /*roundIndex*/, int32_t /*tick*/,
                                                    Int2D /*hex*/) const {
        return std::nullopt;
    }
    template <class T>
    T* getEntityByID(int64_t /*id*/) const {
        return nullptr;
    }
    void onDiplomacyChange() { chunkEntityManager->onDiplomacyChange(); }

    TerrainChunk& terrainChunk;
    std::unique_ptr<ChunkEntityManager> chunkEntityManager;
};
