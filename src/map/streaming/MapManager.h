#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/geometry/MyHashMap.h"
#include "core/types/WorldEnums.h"
#include "engine/Component.h"
#include "engine/math/Vector3.h"
#include "map/ChunkWindows.h"
#include "map/MapTiles.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "map/views/MapView.h"
#include "world/model/Entity.h"
#include "world/model/HexTile.h"
#include "world/model/TransportUnit.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// Keeps the chunks around the map camera alive (the in-game scene's IG.S.mapManager): creates a
// chunk's capsule once it enters the 6 x 5 generation window, keeps the 4 x 3 active window switched on
// and the rest off, switching at most one chunk off and one on per frame, and lets one chunk per frame
// show the replay tick, nearest the camera first. Also the map's query point for tiles, owners and
// the entities on a hex. Chunks are never destroyed while the scene lives. Main thread, except
// requestTickChange.
class MapManager final : public engine::Component {
public:
    // The chunks of the active window, as offsets from the chunk under the camera.
    static constexpr std::array<Int2D, 12> toActiveOffsets = ACTIVE_CHUNK_OFFSETS;
    // The generation window: rows 3 down to -1, columns -2 to 3 in each.
    static const std::array<Int2D, 30> toGenerateOffsets;

    // No camera chunk yet: the first frame builds both windows.
    static constexpr Int2D NO_CHUNK{-10, -10};
    // A player id that stands for no owner.
    static constexpr int64_t NO_OWNER = NO_TILE_OWNER;

    // ---- queries
    // The tile of the loaded world's tile store, else the default tile of the hex.
    static HexTile getTileOrDefault(Int2D hex);
    // Truncates toward zero: hexes -9..9 lie in chunk 0.
    static Int2D oddrToChunkCoord(Int2D hex) { return hex / 10; }
    // The chunk under a camera at that world position; none for a non-finite or far-off position.
    static std::optional<Int2D> cameraChunk(engine::Vector3 position);
    // Where a chunk's capsule stands: rows start at whole world units, 207 or 208 apart.
    static engine::Vector3 chunkPosition(Int2D chunk);
    // The owner's player id at the shown tick; NO_OWNER when unclaimed or its chunk is not ready.
    int64_t getTileOwner(Int2D hex) const;
    DiplomacyStatus getTileStatus(Int2D hex, int64_t perspectiveUserId) const;
    void removeForestAt(Int2D hex);
    // Logs the entities on the hex, its chunk, its tile and its owner's standing towards me.
    void inspect(Int2D hex) const;
    // The entities of kind T on the hex at the shown position in entity hierarchy order; none when
    // its chunk is not generated or nothing stands there (never an empty list).
    template <class T>
    std::optional<std::vector<T*>> getAllEntitiesAt(Int2D hex) const;
    // The entity of that id on the hex's chunk at the shown tick, else the unit of that id carried by
    // the first transport ship on the hex; null when there is none or the chunk is not generated.
    template <class T>
    T* getByID(Int2D hex, int64_t id) const;
    TerrainChunkCapsule* generatedChunk(Int2D chunk) const;
    const std::map<Int2D, TerrainChunkCapsule*>& getGeneratedChunks() const { return generatedChunks; }

    // ---- the chunks' tick requests
    // Any thread. Stores the chunk's request, its forceJump OR-ed with a pending one's.
    void requestTickChange(Int2D chunk, bool forceJump);
    // Main thread. Drops every pending request.
    void clearChunkTickChangeRequests();
    size_t pendingTickChangeCount() const;
    // The pending request's forceJump; none when the chunk has not asked.
    std::optional<bool> pendingTickChange(Int2D chunk) const;
    // Main thread, after the map view announced a new position: frees the scene objects of the
    // entities that vanished.
    void onTickChange();

    // Windows, then one switch off, one switch on and one tick request served.
    void update(float dt) override;
    // The chunks go with the map: their pending jobs are dropped and a running one is waited for.
    void onDestroy() override;

    // Makes the chunk's capsule from the template under this object and starts its terrain job.
    void createChunk(Int2D chunk, bool initiallyActive);

    // Registers the chunk template and builds the manager's object; installs the hooks.
    static MapManager* build(engine::Engine& e);
    // Fills MapHooks: the map's lower folders reach the streaming, the replay's shader buffers and the
    // objects' pool through the in-game registry. Idempotent; at start-up and with every build.
    static void installHooks();

    std::string chunkCapsulePrefab = TerrainChunkCapsule::TEMPLATE;  // template name
    Int2D currentActiveblChunk = NO_CHUNK;
    std::vector<Int2D> chunksToActivate;    // first in first out
    std::vector<Int2D> chunksToDeactivate;  // first in first out
    std::vector<std::shared_ptr<Entity>> vanishingEntities;

private:
    void rebuildWindows(Int2D camera);
    void scheduleDeactivation(Int2D chunk);
    void scheduleActivation(Int2D chunk);
    void serveTickChange(engine::Vector3 camera);
    engine::Vector3 cameraPosition() const;
    bool insideMap(Int2D chunk) const;

    std::map<Int2D, TerrainChunkCapsule*> generatedChunks;
    // Guards requestedTickChanges; the main thread holds it while a chunk shows its tick, during
    // which that chunk may ask again.
    mutable std::recursive_mutex requestedTickChangesLock;
    MyHashMap<Int2D, bool> requestedTickChanges;  // chunk -> forceJump
};

template <class T>
std::optional<std::vector<T*>> MapManager::getAllEntitiesAt(Int2D hex) const {
    const TerrainChunkCapsule* capsule = generatedChunk(oddrToChunkCoord(hex));
    if (!capsule || !capsule->chunk) return std::nullopt;
    auto found = capsule->chunk->getAllEntitiesAt<T>(MapView::currentRoundIndex, MapView::currentTick, hex);
    if (!found || found->empty()) return std::nullopt;
    std::stable_sort(found->begin(), found->end(), [](const T* a, const T* b) {
        return Entity::EntityHierarchyComparer{}(static_cast<const Entity*>(a),
                                                 static_cast<const Entity*>(b));
    });
    return found;
}

template <class T>
T* MapManager::getByID(Int2D hex, int64_t id) const {
    const TerrainChunkCapsule* capsule = generatedChunk(oddrToChunkCoord(hex));
    if (!capsule || !capsule->chunk) return nullptr;
    if (T* entity = capsule->chunk->getEntityByID<T>(id)) return entity;
    const auto ships = getAllEntitiesAt<TransportUnit>(hex);
    if (!ships) return nullptr;
    for (const auto& unit : ships->front()->a)
        if (unit && unit->e().i == id) return dynamic_cast<T*>(unit.get());
    return nullptr;
}
