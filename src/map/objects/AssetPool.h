#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/geometry/MyHashMap.h"
#include "core/types/WorldEnums.h"
#include "engine/Component.h"
#include "map/objects/MapAssetType.h"
#include "world/model/MapEntity.h"

class Entity;
class EntityContainer;
class EntityContext;
class MapEntityContainer;
class PlayerEntityContainer;
class PrefabStorage;
class UiStorage;
struct HexTile;

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// Hands out and takes back the scene objects of map entities (their containers) and the decorations
// of hexes (mountains, forests, resource models). Nothing is destroyed while the scene lives: a freed
// entity object is hidden and parked on a stack by its kind, a freed decoration deactivated and parked
// by its key, and the next request of that kind takes the one parked last. A scene component of the
// in-game registry (InGameMap::S->assetPool); the templates come from the registry of assets (G::S). Main
// thread.
class AssetPool final : public engine::Component {
public:
    using MapAssetList = std::vector<std::pair<MapAssetType, engine::GameObject*>>;

    // The layers of the entity models.
    static constexpr int CITY_LAYER = 9;
    static constexpr int UNIT_LAYER = 10;

    struct PlayerEntityKey {
        PlayerEntityType type = PlayerEntityType::NONE;
        int32_t level = 0;
        bool operator==(const PlayerEntityKey&) const = default;
    };
    struct MapAssetKey {
        MapAssetType type = MapAssetType::MOUNTAIN;
        int32_t subType = 0;
        int32_t variant = 0;
        bool operator==(const MapAssetKey&) const = default;
    };
    struct KeyHash {
        size_t operator()(const PlayerEntityKey& k) const noexcept;
        size_t operator()(MapEntity::MapEntityType t) const noexcept;
        size_t operator()(const MapAssetKey& k) const noexcept;
    };

    // ---- entities
    // Gives the entity a parked object of its kind, or a new one; links both ways; a reused object is
    // shown again, a new one spawned; then reset (anonymous or not) and its visuals brought up to date.
    void assignEntityContainer(Entity& entity, bool anonymous);
    // Unlinks the entity's object, hides it at (0, 0, 10000) and parks it by the entity's kind.
    void freeEntityContainer(Entity& entity);
    EntityContainer* getExistingPlayerEntityContainer(PlayerEntityType type, int32_t level);
    EntityContainer* getExistingMapEntityContainer(MapEntity::MapEntityType type);
    // The model of the type and level under parent, on the layer "City" or "Unit", with its container;
    // null when the model is missing. The caller links the entity.
    PlayerEntityContainer* createNewPlayerEntityContainer(PlayerEntityType type, int32_t level,
                                                          engine::GameObject* parent, EntityContext* context);
    MapEntityContainer* createNewMapEntityContainer(MapEntity::MapEntityType type, EntityContext* context);

    // ---- decorations
    // The hex's decorations, placed and active, in the order MOUNTAIN, FOREST, RESOURCE; none for a
    // hex with nothing to show.
    std::optional<MapAssetList> getMapAssets(const HexTile& tile);
    // Parks every object of the list under the key of the hex's current values and deactivates it;
    // nothing once the registry of assets is gone (scene teardown).
    void freeMapAssets(const MapAssetList& list, const HexTile& tile);
    engine::GameObject* getExistingMapAsset(MapAssetType type, const HexTile& tile);
    engine::GameObject* createMapAsset(MapAssetType type, const HexTile& tile);
    // MOUNTAIN: 1 for DESERT and SAVANNAH, else 0. FOREST: the humidity. RESOURCE: the local resource
    // (0..2), 3 + the global resource (4..8), and for GOLD 9 + the humidity on land, 14 on water.
    int32_t getMapAssetSubType(MapAssetType type, const HexTile& tile) const;
    // MOUNTAIN: the position hash modulo the length of the mountain list used; else 0.
    int32_t getMapAssetVariant(MapAssetType type, const HexTile& tile) const;

    // The hash of the hex's position as an unsigned absolute value: the same for a hex every time
    // while the app runs.
    static uint32_t positionHash(Int2D p);
    // |hash| without overflow: INT32_MIN gives 2^31.
    static constexpr uint32_t absoluteHash(int32_t hash) {
        return hash < 0 ? 0u - static_cast<uint32_t>(hash) : static_cast<uint32_t>(hash);
    }

    // ---- templates
    // The entity models, ruins, decorations, resource frames, the popup number, the health bar and the
    // heal effect that the pool and the containers instantiate, under the names the registries give;
    // those already registered are kept.
    static void registerTemplates(engine::Engine& eng, const PrefabStorage& prefabs, const UiStorage& ui);

    // Names the layers and registers the templates.
    void awake() override;

    engine::GameObject* entityParent = nullptr;  // set when the scene is built
    engine::GameObject* assetParent = nullptr;   // set when the scene is built
    MyHashMap<PlayerEntityKey, std::vector<EntityContainer*>, KeyHash> playerEntities;
    MyHashMap<MapEntity::MapEntityType, std::vector<EntityContainer*>, KeyHash> mapEntities;
    MyHashMap<MapAssetKey, std::vector<engine::GameObject*>, KeyHash> mapAssets;

private:
    MapAssetKey keyOf(MapAssetType type, const HexTile& tile) const;
    void addAsset(MapAssetList& list, MapAssetType type, const HexTile& tile);
};
