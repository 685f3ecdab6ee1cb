#pragma once

#include <optional>

#include "map/streaming/TerrainChunk.h"

class Entity;
struct HexTile;

// The pool of the entities' scene objects and the hex decorations. So far no entity has a scene
// object and no hex shows a decoration, so there is nothing to hand out or back. Main thread.
class AssetPool {
public:
    static void freeEntityContainer(Entity& /*entity*/) {}
    // The hex's decorations; none while there are no decoration templates.
    static std::optional<TerrainChunk::MapAssetList> getMapAssets(const HexTile& /*tile*/) {
        return std::nullopt;
    }
    // Parks the objects of the list.
    static void freeMapAssets(TerrainChunk::MapAssetList& /*list*/, const HexTile& /*tile*/) {}
};
