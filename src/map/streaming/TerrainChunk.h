#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "map/objects/MapAssetType.h"
#include "map/replay/ChunkActivityLoader.h"

namespace engine {
class GameObject;
}
class ChunkCapsuleState;
struct HexTile;

// What one map chunk shows at the replay position: the half vision of its hexes written into the
// shader buffers once per round index, the decorations of the hexes seen by the shown tick, and its
// round activity through its activity loader. Lives on a child of its capsule. Main thread.
class TerrainChunk final : public engine::Component, public ChunkBorderSite {
public:
    using MapAssetType = ::MapAssetType;
    using MapAssetList = std::vector<std::pair<MapAssetType, engine::GameObject*>>;

    // The capsule still exists, its meshes are finished and at least one of its hexes is stored.
    bool isFullyInitialized() const;
    // Writes the round's half vision when it is not written yet (uploading it when pushToGPU), then
    // asks the streaming to show the tick here.
    void onTickChangeInstant(bool forceJump, bool pushToGPU);
    void onTickChangeEvent() { onTickChangeInstant(false, false); }
    // Shows the replay position: the activity, then the decorations of the seen hexes; false when
    // the chunk is not ready or switched off.
    bool onTickChangeSlow(bool forceJump);
    void onDiplomacyChange();
    // -10 when no one owns the hex at the shown tick, or the chunk is not ready.
    int64_t getTileOwner(Int2D hex) const;
    template <class T>
    std::optional<std::vector<T*>> getAllEntitiesAt(int32_t roundIndex, int32_t tick, Int2D hex) const {
        if (!isFullyInitialized() || !activityLoader) return std::nullopt;
        // The records own their entities and live as long as the loader; callers get plain pointers.
        auto found = activityLoader->getAllEntitiesAt<T>(roundIndex, tick, hex);
        if (!found) return std::nullopt;
        std::vector<T*> out;
        out.reserve(found->size());
        for (const auto& e : *found) out.push_back(e.get());
        return out;
    }
    template <class T>
    T* getEntityByID(int64_t id) const {
        if (!isFullyInitialized() || !activityLoader) return nullptr;
        return activityLoader->getEntityByID<T>(id).get();
    }
    // Clears the stored tile's forest and gives the hex's decorations back to the pool; they return
    // with the next change of the replay position.
    void removeForestAt(Int2D hex);
    // Gives every placed decoration back and forgets the shown position.
    void freeMapAssets();

    Int2D toGlobalPosition(Int2D local) const;
    Int2D toLocalPosition(Int2D hex) const;
    bool realPartOfThisChunk(Int2D hex) const override;

    // The slot of a local hex (0..9, 0..9): the decorations placed there, or none.
    const std::optional<MapAssetList>& mapAssetsAt(Int2D local) const {
        return activeMapAssets[static_cast<size_t>(local.x)][static_cast<size_t>(local.y)];
    }

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    ChunkCapsuleState* capsule = nullptr;            // its TerrainChunkCapsule, set in the template
    std::vector<bool> halfVisionSharedWithGPUBufferManager;
    std::array<std::array<std::optional<MapAssetList>, 10>, 10> activeMapAssets;  // [local x][local y]
    std::unique_ptr<ChunkActivityLoader> activityLoader;  // only for chunks with stored hexes
    int32_t currentLoadedRoundIndex = -1;
    int32_t currentLoadedTick = -1;

private:
    Int2D coord() const;

    engine::Event<>::Subscription tickChanged;  // held while enabled
    engine::Event<>::Subscription clanUpdated;  // held while enabled
};
