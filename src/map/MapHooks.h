#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/geometry/Int2D.h"
#include "core/types/WorldEnums.h"

class Entity;
class EntitySceneObject;

// What the map's lower folders (views, objects, replay) ask of the folders above them: the streaming's
// chunks, the replay's shader buffers and the objects' pool, each reached through the in-game registry;
// and what the views ask of their director.
// Lies at the map's root, below the four folders; MapManager::installHooks() (the streaming, the top
// folder) fills it at start-up. An empty hook does nothing, or answers that there is none.
struct MapHooks {
    // ---- the streaming
    // The owner's player id at the shown tick; NO_TILE_OWNER when there is none.
    std::function<int64_t(Int2D hex)> tileOwner;
    // The owner's standing towards the player; neutral when there is no owner.
    std::function<DiplomacyStatus(Int2D hex, int64_t perspectiveUserId)> tileStatus;
    // The developer tool's log of what lies on a hex.
    std::function<void(Int2D hex)> inspectHex;
    std::function<void(Int2D hex)> removeForestAt;
    std::function<void()> clearChunkTickChangeRequests;
    // An entity that left its chunk's shown tick; its scene object is freed at the next change of the
    // replay position.
    std::function<void(std::shared_ptr<Entity> entity)> entityVanished;
    // The map view's change of the replay position, after its listeners: first the chunks, then the
    // shader buffers.
    std::function<void()> chunksTickChange;
    // ---- the replay
    std::function<void()> buffersTickChange;
    // Full vision around a hex at every tick of every known round.
    std::function<void(Int2D center, int32_t rings)> fullVisionAround;
    // ---- the objects
    std::function<void(Entity& entity)> freeEntityContainer;
    std::function<void(EntitySceneObject& object, bool shown)> showEntityObject;
    // ---- the views' director (CEO)
    std::function<void()> switchToMapView;

    // The one set, filled at start-up.
    static MapHooks installed;
};
