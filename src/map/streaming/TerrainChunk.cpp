/*
 * Brings one chunk's vision data, decorations and activity in line with the replay position. A
 * tick change first runs onTickChangeInstant, which writes the round's half vision if needed and
 * passes a request to the map manager; the heavier placing of decorations is done in
 * onTickChangeSlow. Both do nothing until the capsule is fully initialized and the object is
 * active. The decoration slots and the last shown round and tick are shared state: whoever empties
 * the slots in bulk must also reset that position, or the next slow update takes them for current.
 */
#include "map/streaming/TerrainChunk.h"

#include "engine/GameObject.h"
#include "map/objects/AssetPool.h"
#include "map/replay/GPUBufferManager.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/ChunkCapsuleState.h"
#include "map/InGameMap.h"
#include "map/views/MapView.h"
#include "world/model/LoadedWorld.h"
#include "world/model/PlayerManager.h"

namespace {

// Must match the 10 x 10 slots of activeMapAssets, which are indexed with local coordinates below
// this value.
constexpr int32_t HEXES = 10;

// The seen-by rule: fully seen from (fR, fT) on.
bool seenAt(const HexTile& tile, int32_t roundIndex, int32_t tick) {
    // With fR 5 and fT 3, round 5 tick 2 is not yet seen, while round 5 tick 3 and round 6 tick 0
    // are.
    return tile.fR < roundIndex || (tile.fR == roundIndex && tick >= tile.fT);
}

// Empty both when no world is loaded and when the hex is not stored, so callers need one check for
// the two cases.
std::optional<HexTile> storedTile(Int2D hex) {
    auto* state = LoadedWorld::state();
    return state ? state->tileStore.tiles.tryGet(hex) : std::nullopt;
}

}  // namespace

Int2D TerrainChunk::coord() const {
    return capsule ? capsule->coord : Int2D{};
}

Int2D TerrainChunk::toGlobalPosition(Int2D local) const {
    return coord() * HEXES + local;
}

Int2D TerrainChunk::toLocalPosition(Int2D hex) const {
    return hex - coord() * HEXES;
}

// Works by subtraction rather than division, so negative chunks need no special rounding: in chunk
// (-1, 0) hex (-3, 4) has local position (7, 4).
bool TerrainChunk::realPartOfThisChunk(Int2D hex) const {
    const Int2D local = toLocalPosition(hex);
    return local.x >= 0 && local.x < HEXES && local.y >= 0 && local.y < HEXES;
}

// The liveness check comes before the capsule's flags are relied on. A chunk whose samples only
// touched a neighbour's hexes has meshes but never counts as initialized.
bool TerrainChunk::isFullyInitialized() const {
    return capsule && capsule->checkAlive() && capsule->fullyInitialized && capsule->containsAnyOwnTiles;
}

void TerrainChunk::onTickChangeInstant(bool forceJump, bool pushToGPU) {
    if (!isFullyInitialized() || !gameObject().activeInHierarchy()) return;
    const int32_t r = MapView::currentRoundIndex;
    // A round index outside the flag list skips the half vision but still reaches the tick request
    // below.
    if (r >= 0 && static_cast<size_t>(r) < halfVisionSharedWithGPUBufferManager.size() &&
        !halfVisionSharedWithGPUBufferManager[static_cast<size_t>(r)]) {
        if (GPUBufferManager* buffers = InGameMap::S ? InGameMap::S->gpuBufferManager : nullptr) {
            buffers->startWritingHalfVision(r);
            const int32_t ticks = MapView::getTickCountOfCurrentRound();
            for (int32_t x = 0; x < HEXES; ++x) {
                for (int32_t y = 0; y < HEXES; ++y) {
                    const Int2D hex = toGlobalPosition({x, y});
                    const auto tile = storedTile(hex);
                    // seenAt would accept an fR of -1 for every tick from round 0 on, so these
                    // tiles are left out of the half vision beforehand.
                    if (!tile || tile->fR == -1) continue;
                    // Writes the whole round at once, which is why later ticks of it need no
                    // further writing. With 10 ticks, a tile first seen at tick 3 of this round
                    // adds ticks 3 to 9; one seen in an earlier round adds 0 to 9.
                    for (int32_t t = 0; t < ticks; ++t)
                        if (seenAt(*tile, r, t)) buffers->addHalfVision(r, t, hex);
                }
            }
            if (pushToGPU) buffers->finishWritingHalfVision(r);
        }
        halfVisionSharedWithGPUBufferManager[static_cast<size_t>(r)] = true;
    }
    if (InGameMap::S && InGameMap::S->mapManager)
        InGameMap::S->mapManager->requestTickChange(coord(), forceJump);
}

bool TerrainChunk::onTickChangeSlow(bool forceJump) {
    if (!isFullyInitialized() || !gameObject().activeInHierarchy()) return false;
    // Runs before the early return, so the loader also hears of a call for an unchanged position,
    // with its forceJump. The decorations below are not placed again in that case.
    if (activityLoader) activityLoader->onTickChange(forceJump);
    const int32_t r = MapView::currentRoundIndex, t = MapView::currentTick;
    if (r == currentLoadedRoundIndex && t == currentLoadedTick) return true;
    currentLoadedRoundIndex = r;
    currentLoadedTick = t;
    AssetPool* pool = InGameMap::S ? InGameMap::S->assetPool : nullptr;
    for (int32_t x = 0; x < HEXES; ++x) {
        for (int32_t y = 0; y < HEXES; ++y) {
            const auto tile = storedTile(toGlobalPosition({x, y}));
            if (!tile) continue;
            auto& slot = activeMapAssets[static_cast<size_t>(x)][static_cast<size_t>(y)];
            if (seenAt(*tile, r, t)) {
                // A filled slot is kept as it is, so moving between ticks that both see the hex
                // takes nothing new from the pool.
                if (!slot && pool) slot = pool->getMapAssets(*tile);
            } else if (slot) {
                if (pool) pool->freeMapAssets(*slot, *tile);
                slot.reset();
            }
        }
    }
    return true;
}

void TerrainChunk::onDiplomacyChange() {
    if (isFullyInitialized() && gameObject().activeInHierarchy() && activityLoader)
        activityLoader->chunkEntityManager->onDiplomacyChange();
}

int64_t TerrainChunk::getTileOwner(Int2D hex) const {
    if (!isFullyInitialized() || !activityLoader) return MapManager::NO_OWNER;
    return activityLoader->getTileOwner(hex);
}

void TerrainChunk::removeForestAt(Int2D hex) {
    auto* state = LoadedWorld::state();
    if (!state) return;
    std::optional<HexTile> tile;
    {
        // The chunk worker copies tile codes under this lock; the forest flag lives in the same code.
        std::lock_guard lock(LoadedWorld::tileLock());
        tile = state->tileStore.tiles.tryGet(hex);
        if (!tile || !tile->f) return;
        tile->f = false;
        state->tileStore.tiles.insert_or_assign(hex, *tile);
    }
    // The stored tile is changed even for a hex of another chunk; the slots, however, exist only
    // for this chunk's own hexes.
    if (!realPartOfThisChunk(hex)) return;
    const Int2D local = toLocalPosition(hex);
    auto& slot = activeMapAssets[static_cast<size_t>(local.x)][static_cast<size_t>(local.y)];
    if (slot) {
        if (InGameMap::S && InGameMap::S->assetPool) InGameMap::S->assetPool->freeMapAssets(*slot, *tile);
        slot.reset();
    }
}

// Unlike the tick methods this does not require an active object, because onDisable relies on it
// to clear the slots.
void TerrainChunk::freeMapAssets() {
    if (!InGameMap::S || !isFullyInitialized()) return;
    for (int32_t x = 0; x < HEXES; ++x) {
        for (int32_t y = 0; y < HEXES; ++y) {
            auto& slot = activeMapAssets[static_cast<size_t>(x)][static_cast<size_t>(y)];
            if (!slot) continue;
            if (const auto tile = storedTile(toGlobalPosition({x, y}))) {
                if (InGameMap::S->assetPool) InGameMap::S->assetPool->freeMapAssets(*slot, *tile);
                slot.reset();
            }
        }
    }
    // No real position equals -1, so the next onTickChangeSlow passes its early return and places
    // the decorations again.
    currentLoadedRoundIndex = -1;
    currentLoadedTick = -1;
}

void TerrainChunk::awake() {
    for (auto& column : activeMapAssets)
        for (auto& slot : column) slot.reset();
    // Fixes the number of rounds whose half vision can be tracked; onTickChangeInstant tests its
    // index against this size.
    halfVisionSharedWithGPUBufferManager.assign(static_cast<size_t>(MapView::getKnownRoundCount()), false);
}

void TerrainChunk::onEnable() {
    // Catches up with changes missed while disabled, when no subscription was held. Before the
    // capsule is finished this returns at once, and finalizeChunk makes the same call later.
    onTickChangeInstant(true, true);
    tickChanged = MapView::onTickChanged.subscribe([this] { onTickChangeEvent(); });
    clanUpdated = PlayerManager::myClanUpdatedEvent.subscribe([this] { onDiplomacyChange(); });
}

void TerrainChunk::onDisable() {
    freeMapAssets();
    if (activityLoader) activityLoader->chunkEntityManager->freeEntityContainers();
    // The handlers capture this, so the subscriptions are dropped as soon as the chunk no longer
    // shows anything.
    tickChanged.reset();
    clanUpdated.reset();
}
