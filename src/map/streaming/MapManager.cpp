/*
 * Follows the camera from chunk to chunk: update turns the camera position into a chunk, and when
 * that chunk changes, rebuildWindows creates missing capsules and fills two queues of chunks to
 * switch on or off. The queues drain one entry each per frame, and after them serveTickChange
 * works on the replay requests. All of this, and the tile and owner queries, goes through
 * generatedChunks, which createChunk fills. Only the request map is shared with other threads, so
 * only it has a lock. Code that must not include this class reaches it through the hooks, which
 * build installs before the manager exists.
 */
#include "map/streaming/MapManager.h"

#include <cmath>
#include <stdexcept>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/replay/ChunkEntityManager.h"
#include "map/replay/GPUBufferManager.h"
#include "map/views/Aufblende.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "map/MapTiles.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"

namespace {

// The order counts: rebuildWindows creates chunks in this sequence, row 3 first and row -1 last.
constexpr std::array<Int2D, 30> generateOffsets() {
    std::array<Int2D, 30> out{};
    size_t n = 0;
    for (int32_t y = 3; y >= -1; --y)
        for (int32_t x = -2; x <= 3; ++x) out[n++] = {x, y};
    return out;
}

// Camera quotients beyond this many chunks are no place on any map; their windows would overflow.
constexpr float FARTHEST_CHUNK = 1 << 24;

// The range is tested before the cast, because converting a float that does not fit an int32_t is
// undefined. The cast drops the fraction toward zero, so 0.9 and -0.9 both give 0.
std::optional<int32_t> truncatedChunk(float quotient) {
    if (!std::isfinite(quotient) || std::fabs(quotient) > FARTHEST_CHUNK) return std::nullopt;
    return static_cast<int32_t>(quotient);
}

template <class List>
bool contains(const List& list, Int2D c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Drops every copy of c; a list without c stays as it is.
void removeFrom(std::vector<Int2D>& list, Int2D c) {
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

}  // namespace

const std::array<Int2D, 30> MapManager::toGenerateOffsets = generateOffsets();

// ---- queries

HexTile MapManager::getTileOrDefault(Int2D hex) { return tileOrDefault(hex); }

std::optional<Int2D> MapManager::cameraChunk(engine::Vector3 p) {
    // The half-chunk shift moves the switch to the middle of a chunk: at 1.4 chunk widths the
    // quotient is about 0.9 and gives chunk 0, at 1.6 it is about 1.1 and gives chunk 1.
    const auto x = truncatedChunk((p.x - static_cast<float>(Config::chunksize_x / 2)) /
                                  static_cast<float>(Config::chunksize_x));
    const auto y = truncatedChunk((p.z + 10.0f - Config::chunksize_y * 0.5f) / Config::chunksize_y);
    if (!x || !y) return std::nullopt;
    return Int2D{*x, *y};
}

engine::Vector3 MapManager::chunkPosition(Int2D c) {
    // The product is truncated, not the row height, so the rounding does not add up over the rows
    // and each stays within one unit of its exact place.
    const auto z = static_cast<int32_t>(Config::chunksize_y * static_cast<float>(c.y));
    return {static_cast<float>(c.x * Config::chunksize_x), 0.0f, static_cast<float>(z)};
}

TerrainChunkCapsule* MapManager::generatedChunk(Int2D chunk) const {
    const auto it = generatedChunks.find(chunk);
    return it == generatedChunks.end() ? nullptr : it->second;
}

int64_t MapManager::getTileOwner(Int2D hex) const {
    const TerrainChunkCapsule* capsule = generatedChunk(oddrToChunkCoord(hex));
    return capsule && capsule->chunk ? capsule->chunk->getTileOwner(hex) : NO_OWNER;
}

DiplomacyStatus MapManager::getTileStatus(Int2D hex, int64_t perspectiveUserId) const {
    const int64_t owner = getTileOwner(hex);
    // Settled before PlayerManager is asked, since NO_OWNER is no player's id.
    if (owner == NO_OWNER) return DiplomacyStatus::NEUTRAL;
    return PlayerManager::getUserStatus(owner, perspectiveUserId);
}

// Does nothing when the chunk is not there yet; the removal is not kept for later.
void MapManager::removeForestAt(Int2D hex) {
    if (TerrainChunkCapsule* capsule = generatedChunk(oddrToChunkCoord(hex)); capsule && capsule->chunk)
        capsule->chunk->removeForestAt(hex);
}

void MapManager::inspect(Int2D hex) const {
    if (const auto entities = getAllEntitiesAt<PlayerEntity>(hex); entities && !entities->empty()) {
        std::string line = "Entities: ";
        for (size_t i = 0; i < entities->size(); ++i) line += (i ? "," : "") + (*entities)[i]->toString();
        Utils::print(line);
    }
    const HexTile tile = getTileOrDefault(hex);
    const DiplomacyStatus status = getTileStatus(hex, PlayerManager::myPlayerId());
    Utils::print("Chunk: " + oddrToChunkCoord(hex).toString() + " " + tile.toString() + " status " +
                 std::to_string(static_cast<int32_t>(status)));
}

// ---- tick requests

void MapManager::requestTickChange(Int2D chunk, bool forceJump) {
    std::lock_guard lock(requestedTickChangesLock);
    if (const bool* pending = requestedTickChanges.tryGet(chunk)) {
        // A forced jump sticks: pending true with a new false stays true. The pending value is
        // read before remove, as it points into the map.
        forceJump = forceJump || *pending;
        requestedTickChanges.remove(chunk);
    }
    requestedTickChanges.insert(chunk, forceJump);
}

void MapManager::clearChunkTickChangeRequests() {
    std::lock_guard lock(requestedTickChangesLock);
    requestedTickChanges.clear();
}

// Hands out a copy made under the lock, because a pointer into the map could go stale once the
// lock is released.
std::optional<bool> MapManager::pendingTickChange(Int2D chunk) const {
    std::lock_guard lock(requestedTickChangesLock);
    const bool* pending = requestedTickChanges.tryGet(chunk);
    return pending ? std::optional<bool>(*pending) : std::nullopt;
}

size_t MapManager::pendingTickChangeCount() const {
    std::lock_guard lock(requestedTickChangesLock);
    return requestedTickChanges.size();
}

// The list's shared pointers keep the entities alive until their containers are freed; it is
// emptied even when there is no pool.
void MapManager::onTickChange() {
    AssetPool* pool = InGameMap::S ? InGameMap::S->assetPool : nullptr;
    for (const auto& entity : vanishingEntities)
        if (pool && entity && entity->container) pool->freeEntityContainer(*entity);
    vanishingEntities.clear();
}

// Takes requests nearest first until one chunk's onTickChangeSlow returns true, which ends the
// work for this frame. Requests of chunks without a capsule, or whose call returns false, are used
// up and the next nearest follows at once.
void MapManager::serveTickChange(engine::Vector3 camera) {
    std::lock_guard lock(requestedTickChangesLock);
    while (!requestedTickChanges.empty()) {
        // Copies, because the entry they come from is removed before the chunk is called.
        Int2D best{};
        bool bestForce = false;
        float bestDistance = 0.0f;
        bool found = false;
        for (const auto& [chunk, force] : requestedTickChanges) {
            // Measured to the chunk's centre, hence the 0.5. The camera height adds the same to
            // each distance and does not alter the order.
            const float dx =
                camera.x - (static_cast<float>(chunk.x) + 0.5f) * static_cast<float>(Config::chunksize_x);
            const float dz = camera.z - (static_cast<float>(chunk.y) + 0.5f) * Config::chunksize_y;
            const float distance = std::sqrt(dx * dx + camera.y * camera.y + dz * dz);
            if (!found || distance < bestDistance) {
                best = chunk, bestForce = force, bestDistance = distance, found = true;
            }
        }
        // Removed before the chunk runs, so that a request it makes meanwhile stays.
        requestedTickChanges.remove(best);
        TerrainChunkCapsule* capsule = generatedChunk(best);
        if (capsule && capsule->chunk && capsule->chunk->onTickChangeSlow(bestForce)) return;
    }
}

// ---- windows

bool MapManager::insideMap(Int2D c) const {
    auto* state = LoadedWorld::state();
    // Without a loaded world the side is 0, so no chunk counts as inside and none is created.
    const int32_t chunks = state ? state->chunks_p_a : 0;
    return c.x >= 0 && c.y >= 0 && c.x < chunks && c.y < chunks;
}

// Together with scheduleActivation this keeps a chunk in one queue at most, so the latest decision
// wins when the camera turns back before the queues are drained.
void MapManager::scheduleDeactivation(Int2D c) {
    chunksToDeactivate.push_back(c);
    removeFrom(chunksToActivate, c);
}

void MapManager::scheduleActivation(Int2D c) {
    chunksToActivate.push_back(c);
    removeFrom(chunksToDeactivate, c);
}

// Queues only the difference between the two windows: one step sideways in the 4 x 3 window puts 3
// chunks in each queue, if all are generated. On the first call the old window lies around
// NO_CHUNK, where nothing is generated, so nothing is switched off.
void MapManager::rebuildWindows(Int2D camera) {
    std::array<Int2D, 12> active{}, old{};
    for (size_t i = 0; i < toActiveOffsets.size(); ++i) {
        active[i] = camera + toActiveOffsets[i];
        old[i] = currentActiveblChunk + toActiveOffsets[i];
    }
    for (Int2D c : old)
        if (!contains(active, c) && generatedChunk(c) && !contains(chunksToDeactivate, c))
            scheduleDeactivation(c);
    // Chunks not generated yet are passed over here, since createChunk below switches them on
    // itself.
    for (Int2D c : active)
        if (!contains(old, c) && generatedChunk(c) && !contains(chunksToActivate, c)) scheduleActivation(c);
    for (Int2D offset : toGenerateOffsets) {
        const Int2D c = camera + offset;
        const bool inActive = contains(active, c);
        // No capsule will ever stand here to report itself, so a place of the active window beyond
        // the map's edge is reported as loaded at once.
        if (!insideMap(c)) {
            if (inActive && InGameMap::S && InGameMap::S->aufblende)
                InGameMap::S->aufblende->activatedChunkFullyLoaded();
            continue;
        }
        // A second capsule would replace the first in generatedChunks while the first object lived
        // on.
        if (generatedChunk(c)) continue;
        createChunk(c, inActive);
    }
    currentActiveblChunk = camera;
}

void MapManager::createChunk(Int2D c, bool initiallyActive) {
    engine::GameObject* object = engine().instantiate(chunkCapsulePrefab, &gameObject());
    auto* capsule = object ? object->getComponent<TerrainChunkCapsule>() : nullptr;
    // Nothing is registered on failure, so a later rebuild whose window holds this chunk tries
    // again.
    if (!capsule) {
        MyTaskManager::reportException(std::runtime_error("MapManager: the chunk template holds no capsule"));
        if (object) engine().destroy(object);
        return;
    }
    object->setName("Chunk " + c.toText());
    object->transform().setPosition(chunkPosition(c));
    // Entered before init, so that a lookup by coordinate made from there on finds the capsule.
    generatedChunks[c] = capsule;
    capsule->init(c, initiallyActive);
    object->setActive(true);
    capsule->setChunkActive(initiallyActive);
}

engine::Vector3 MapManager::cameraPosition() const {
    if (InGameMap::S && InGameMap::S->mapView && InGameMap::S->mapView->cameraController)
        return InGameMap::S->mapView->cameraController->transform().position();
    // With no camera controller the origin is used, which cameraChunk maps to chunk (0, 0).
    return {};
}

void MapManager::update(float /*dt*/) {
    const engine::Vector3 camera = cameraPosition();
    // A position without a chunk leaves the windows as they are, while the queues below go on
    // draining.
    if (const auto chunk = cameraChunk(camera); chunk && *chunk != currentActiveblChunk)
        rebuildWindows(*chunk);
    if (!chunksToDeactivate.empty()) {
        if (TerrainChunkCapsule* capsule = generatedChunk(chunksToDeactivate.front()))
            capsule->setChunkActive(false);
        chunksToDeactivate.erase(chunksToDeactivate.begin());
    }
    if (!chunksToActivate.empty()) {
        if (TerrainChunkCapsule* capsule = generatedChunk(chunksToActivate.front()))
            capsule->setChunkActive(true);
        chunksToActivate.erase(chunksToActivate.begin());
    }
    serveTickChange(camera);
}

void MapManager::installHooks() {
    // The hooks look the objects up on each call instead of capturing them, so they can be
    // installed before a map exists and fall back to a default or do nothing without one.
    auto manager = []() -> MapManager* { return InGameMap::S ? InGameMap::S->mapManager : nullptr; };
    auto buffers = []() -> GPUBufferManager* {
        return InGameMap::S ? InGameMap::S->gpuBufferManager : nullptr;
    };
    auto pool = []() -> AssetPool* { return InGameMap::S ? InGameMap::S->assetPool : nullptr; };
    MapHooks& h = MapHooks::installed;
    h.tileOwner = [manager](Int2D hex) {
        const MapManager* map = manager();
        return map ? map->getTileOwner(hex) : NO_OWNER;
    };
    h.tileStatus = [manager](Int2D hex, int64_t perspectiveUserId) {
        const MapManager* map = manager();
        return map ? map->getTileStatus(hex, perspectiveUserId) : DiplomacyStatus::NEUTRAL;
    };
    h.inspectHex = [manager](Int2D hex) {
        if (const MapManager* map = manager()) map->inspect(hex);
    };
    h.removeForestAt = [manager](Int2D hex) {
        if (MapManager* map = manager()) map->removeForestAt(hex);
    };
    h.clearChunkTickChangeRequests = [manager] {
        if (MapManager* map = manager()) map->clearChunkTickChangeRequests();
    };
    h.entityVanished = [manager](std::shared_ptr<Entity> entity) {
        // The hook takes over a reference to the entity, held until the next onTickChange; without
        // a map it is simply released.
        if (MapManager* map = manager()) map->vanishingEntities.push_back(std::move(entity));
    };
    h.chunksTickChange = [manager] {
        if (MapManager* map = manager()) map->onTickChange();
    };
    h.buffersTickChange = [buffers] {
        if (GPUBufferManager* b = buffers()) b->onTickChange();
    };
    h.fullVisionAround = [buffers](Int2D center, int32_t rings) {
        if (GPUBufferManager* b = buffers()) b->addFullVisionEverywhere(center, rings);
    };
    h.freeEntityContainer = [pool](Entity& entity) {
        if (AssetPool* p = pool()) p->freeEntityContainer(entity);
    };
    h.switchToMapView = [] {
        if (InGameMap::S && InGameMap::S->ceo) InGameMap::S->ceo->switchToMapView();
    };
    h.showEntityObject = [](EntitySceneObject& object, bool shown) {
        EntityContainer::of(&object)->gameObject().setActive(shown);
    };
}

MapManager* MapManager::build(engine::Engine& e) {
    installHooks();
    // The templates must be registered before update runs, because createChunk instantiates the
    // capsule by template name.
    TerrainChunkCapsule::registerTemplate(e);
    if (G::S && G::S->prefabStorage) ChunkEntityManager::registerBorderTemplates(e, *G::S->prefabStorage);
    return e.createObject("MapManager")->addComponent<MapManager>();
}

void MapManager::onDestroy() {
    if (G::S && G::S->myTaskManager) G::S->myTaskManager->clearChunkTasksAndWait();
}
