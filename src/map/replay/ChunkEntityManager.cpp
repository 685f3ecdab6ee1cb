/*
 * Moves the display of one chunk from the position it last showed to the replay position held by
 * MapView. onTickChange picks between a jump and an animation, redraws the borders, and then
 * stores the new position. Until then the stored position is the key to the old tick's entities,
 * whose scene objects are handed on by id to the entities of the new tick or returned to the pool.
 * An entity and its container point at each other, so a handover changes both links. Actions are
 * played where the camera can see them; elsewhere the new state appears at once.
 */
#include "map/replay/ChunkEntityManager.h"

#include <memory>
#include <utility>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Transform.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/objects/UnitContainer.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/views/Aufblende.h"
#include "map/views/CameraController.h"
#include "map/InGameMap.h"
#include "map/MapHooks.h"
#include "map/MapTiles.h"
#include "map/views/MapView.h"
#include "world/model/HexTile.h"
#include "world/model/PlayerEntity.h"
#include "world/model/PlayerManager.h"

namespace {

// Border pieces lie just above the ground so that the terrain does not cover them.
constexpr float BORDER_HEIGHT = 0.4f;
// The tilt is the same for each piece; the second Euler angle alone tells the sides of a hex
// apart.
constexpr float BORDER_PITCH = 90.f;

// Null while there is no in-game map, so callers test the result before they assign or free
// containers.
AssetPool* pool() {
    return InGameMap::S ? InGameMap::S->assetPool : nullptr;
}

const CameraController* mapCamera() {
    return InGameMap::S && InGameMap::S->mapView ? InGameMap::S->mapView->cameraController : nullptr;
}

// Tests the hex's point at height 0. Without a camera it is false, and then entities are placed
// without playing their action.
bool hexInView(Int2D hex) {
    const CameraController* camera = mapCamera();
    return camera && camera->isInCameraFrustum(Utils::coordToVec(hex, 0.f), false);
}

// Passes shared ownership to the hook, which lets its receiver hold an entity that the shown tick
// does not contain.
void addVanishing(std::shared_ptr<Entity> entity) {
    if (MapHooks::installed.entityVanished) MapHooks::installed.entityVanished(std::move(entity));
}

// Null for a missing record and for a tick outside the list, including the negative start value of
// the shown position. The result points into the record and is valid no longer than the record's
// list.
const ActivityRound::EntityTick* tickOf(const ActivityRound* record, int32_t tick) {
    if (!record || tick < 0 || static_cast<size_t>(tick) >= record->entityticks.size()) return nullptr;
    return &record->entityticks[static_cast<size_t>(tick)];
}

// Checked against its own list's size, so a tick may have entities but no actions.
const ActivityRound::ActionTick* actionsOf(const ActivityRound* record, int32_t tick) {
    if (!record || tick < 0 || static_cast<size_t>(tick) >= record->actionticks.size()) return nullptr;
    return &record->actionticks[static_cast<size_t>(tick)];
}

const std::shared_ptr<EntityAction>* actionFor(const ActivityRound::ActionTick* actions, int64_t id) {
    return actions ? actions->tryGet(id) : nullptr;
}

}  // namespace

ChunkEntityManager::ChunkEntityManager(ChunkActivityLoader& loader) : activityLoader(loader) {}

bool ChunkEntityManager::isCurrentMVOTickloaded() const {
    return currentLoadedRoundIndex == MapView::currentRoundIndex && currentLoadedTick == MapView::currentTick;
}

// With ten ticks in round 2, tick 0 of round 3 follows tick 9 of round 2. A step back, a skipped
// tick or a first showing is not consecutive and leads to a jump.
bool ChunkEntityManager::isNewTickConsecutiveToPrior() const {
    if (!somethingShown()) return false;
    const int32_t r = MapView::currentRoundIndex, t = MapView::currentTick;
    if (r == currentLoadedRoundIndex) return t == currentLoadedTick + 1;
    return r == currentLoadedRoundIndex + 1 && t == 0 &&
           currentLoadedTick + 1 == MapView::getTickCountOfRoundIndex(currentLoadedRoundIndex);
}

void ChunkEntityManager::onTickChange(bool forceJump) {
    // A world that knows no round yet has nothing to replay: its position shows an empty chunk, which
    // counts as shown, so that the cover does not wait for a round that cannot be loaded.
    const bool nothingToReplay = activityLoader.knownRoundCount() == 0;
    // Leaving here keeps the shown position unchanged, so a later call, once the round is loaded,
    // still starts from what is really on display. The second test keeps a repeated call from
    // reporting the same tick twice.
    if ((!nothingToReplay && !activityLoader.isLoaded(MapView::currentRoundIndex)) ||
        isCurrentMVOTickloaded())
        return;
    if (forceJump || !isNewTickConsecutiveToPrior()) {
        jumpToCurrentTick();
    } else {
        animateToCurrentTick();
    }
    reloadBorders();
    // Stored after the steps above, because both of them find the old tick through these fields.
    // Set earlier, old and new tick would be the same, and the objects of entities that are gone
    // would not be found.
    currentLoadedRoundIndex = MapView::currentRoundIndex;
    currentLoadedTick = MapView::currentTick;
    if (InGameMap::S && InGameMap::S->aufblende) InGameMap::S->aufblende->activatedChunkFullyLoaded();
}

// `from` must have a container, since its pointer is used without a test.
void ChunkEntityManager::moveContainer(Entity& from, Entity& to) {
    EntityContainer* container = EntityContainer::of(from.container);
    // Cleared before `to` is linked, because both may be the same entity when two ticks share one
    // record. In the other order that entity would end up without its container.
    from.container = nullptr;
    container->entity = &to;
    to.container = container;
}

// Works in two passes: the first hands over or frees the old tick's objects, the second gives
// objects to the entities that still lack one. Freeing first lets the pool have the old objects
// back before new ones are requested.
void ChunkEntityManager::jumpToCurrentTick() {
    AssetPool* assets = pool();
    const ActivityRound* newRecord = activityLoader.getActivity(MapView::currentRoundIndex);
    const auto* newTick = tickOf(newRecord, MapView::currentTick);
    if (somethingShown()) {
        if (const auto* oldTick =
                tickOf(activityLoader.getActivity(currentLoadedRoundIndex), currentLoadedTick)) {
            for (const auto& [id, old] : *oldTick) {
                if (!old->container) continue;
                const std::shared_ptr<Entity>* next = newTick ? newTick->tryGet(id) : nullptr;
                // The object is handed on if the new entity has none, or if both ticks hold the
                // very same entity, whose container is then the object itself. If the new entity
                // has another object, or the id is gone, the old object is surplus.
                if (next && (!(*next)->container || *next == old)) {
                    moveContainer(*old, **next);
                    EntityContainer& container = *EntityContainer::of((*next)->container);
                    // The resets and the refresh come after the move, when the container already
                    // points to the entity of the new tick.
                    container.resetTransform();
                    container.resetAnim(false);
                    container.updateVisuals();
                } else if (assets) {
                    assets->freeEntityContainer(*old);
                }
            }
        }
    }
    if (!newTick || !assets) return;
    // Entities served by the first pass have a container by now and are passed over.
    for (const auto& [id, entity] : *newTick)
        if (!entity->container) assets->assignEntityContainer(*entity, false);
}

// Three passes split the ids: those in the old tick but not the new, those in the new tick, and
// those that appear in the actions alone. Each id is handled in one pass, so no action is started
// twice.
void ChunkEntityManager::animateToCurrentTick() {
    AssetPool* assets = pool();
    const ActivityRound* newRecord = activityLoader.getActivity(MapView::currentRoundIndex);
    const auto* newTick = tickOf(newRecord, MapView::currentTick);
    // The actions stored with the new tick are those that lead into it. That is why an entity
    // missing from the new tick still finds its last action here and not in the old tick.
    const auto* actions = actionsOf(newRecord, MapView::currentTick);
    const auto* oldTick = tickOf(activityLoader.getActivity(currentLoadedRoundIndex), currentLoadedTick);

    // Entities that are gone in the new tick: those acting in view play their last action, the rest go.
    if (oldTick) {
        for (const auto& [id, old] : *oldTick) {
            if (newTick && newTick->contains(id)) continue;
            EntityContainer* container = EntityContainer::of(old->container);
            if (!container) continue;
            const auto* action = actionFor(actions, id);
            // The container is asked about its own place, because an entity that is gone has no
            // hex in the new tick to test.
            if (action && container->isInCameraVision(false)) {
                container->resetTransform();
                container->resetAnim(false);
                addVanishing(old);
                // In the four playAction calls of this method the second argument is true where
                // the object was already on display, and the third where the entity is not part of
                // the new tick. The object is not returned to the pool in this branch, since the
                // action still needs it.
                container->playAction(*action, true, true);
            } else if (assets) {
                assets->freeEntityContainer(*old);
            }
        }
    }
    if (!newTick) return;

    // Entities of the new tick: in view they play their action from where they stood.
    for (const auto& [id, entity] : *newTick) {
        const auto* action = actionFor(actions, id);
        const std::shared_ptr<Entity>* prevSlot = oldTick ? oldTick->tryGet(id) : nullptr;
        // An old entity without an object counts as no predecessor, as there is nothing to take
        // over.
        Entity* prev = prevSlot && (*prevSlot)->container ? prevSlot->get() : nullptr;
        if (prev && prev != entity.get() && entity->container) {
            // Shown already: the old entity's object is one too many.
            if (assets) assets->freeEntityContainer(*prev);
            // From here the entity is treated as one without a predecessor and keeps the container
            // it already has.
            prev = nullptr;
        }
        // The hex of the new tick decides. An action that ends up out of view is not played, and
        // the entity takes one of the branches below.
        if (action && hexInView(entity->p)) {
            if (prev) {
                // Reset while the container still belongs to the old entity, so the action starts
                // from the old tick's state. The move then changes the links but not the place.
                EntityContainer::of(prev->container)->resetTransform();
                EntityContainer::of(prev->container)->resetAnim(false);
                moveContainer(*prev, *entity);
                EntityContainer::of(entity->container)->playAction(*action, true, false);
            } else if (assets) {
                if (!entity->container) assets->assignEntityContainer(*entity, false);
                // The pool may have left the entity without a container, and then there is nothing
                // to animate.
                if (!entity->container) continue;
                // A newly assigned object has no earlier place to start from, so a unit is first
                // put at the action's position and start rotation. Containers of other kinds stay
                // where the assignment put them.
                if (auto* unit = dynamic_cast<UnitContainer*>(EntityContainer::of(entity->container)))
                    unit->overridePosRot((*action)->p, (*action)->getStartRotation());
                EntityContainer::of(entity->container)->playAction(*action, false, false);
            }
        } else if (prev) {
            // No action is played here, so the object just changes its entity and has its visuals
            // refreshed.
            moveContainer(*prev, *entity);
            EntityContainer::of(entity->container)->updateVisuals();
        } else if (assets && !entity->container) {
            assets->assignEntityContainer(*entity, false);
        }
    }

    // Actions of entities the chunk shows in neither tick: someone passed through; shown anonymous.
    if (!actions || !assets) return;
    for (const auto& [id, action] : *actions) {
        // newTick is known to be set because the method returned earlier without it; that return
        // has to stay ahead of this loop. oldTick may still be null.
        if (newTick->contains(id) || (oldTick && oldTick->contains(id))) continue;
        // Tested before the entity is made, so that passers-by out of view cost neither an entity
        // nor a pooled object.
        if (!hexInView(action->p)) continue;
        // No tick holds this entity. It is therefore given to the hook as a shared pointer before
        // the local pointer goes out of scope.
        std::shared_ptr<Entity> stranger = PlayerEntity::createAnonymousEntity(
            action->t, action->l, action->p, action->getEndRotation().eulerAngles().y);
        assets->assignEntityContainer(*stranger, true);
        if (!stranger->container) continue;
        EntityContainer* container = EntityContainer::of(stranger->container);
        addVanishing(stranger);
        container->playAction(action, false, true);
    }
}

// Draws from scratch: for each claimed hex of this chunk, one piece on each side whose neighbour
// has another owner or none. A single claimed hex gets 6 pieces, two adjacent hexes of one owner
// get 5 each.
void ChunkEntityManager::reloadBorders() {
    ChunkBorderSite* chunk = activityLoader.getTerrainChunk();
    engine::GameObject* parent = chunk ? chunk->cityBorderParent : nullptr;
    if (!parent) return;
    // Done before the checks for claims, so a tick without claims shows no borders instead of
    // those of the previous tick.
    Utils::clearChildren(parent, 0);
    const ActivityRound* record = activityLoader.getActivity(MapView::currentRoundIndex);
    if (!record || MapView::currentTick < 0 ||
        static_cast<size_t>(MapView::currentTick) >= record->claimedbyticks.size())
        return;
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    const ActivityRound::ClaimTick& claims =
        record->claimedbyticks[static_cast<size_t>(MapView::currentTick)];
    engine::Engine& eng = parent->engine();
    for (const auto& [hex, owner] : claims) {
        // Hexes outside the chunk get no pieces here but remain in the lookup below. This keeps an
        // area that crosses the chunk's edge from getting a border along that edge.
        if (!chunk->realPartOfThisChunk(hex)) continue;
        const DiplomacyStatus status = PlayerManager::getUserStatus(owner, PlayerManager::ME);
        const bool mountain = tileOrDefault(hex).t == HexTerrain::MOUNTAIN;
        const std::string* piece = nullptr;
        // Any status other than ally or enemy falls through to the pieces for my own land.
        if (status == DiplomacyStatus::ALLY) {
            piece = mountain ? &prefabs.cityBorderAllyDecal : &prefabs.cityBorderAlly;
        } else if (status == DiplomacyStatus::ENEMY) {
            piece = mountain ? &prefabs.cityBorderEnemyDecal : &prefabs.cityBorderEnemy;
        } else {
            piece = mountain ? &prefabs.cityBorderMineDecal : &prefabs.cityBorderMine;
        }
        // In axial coordinates the neighbour offsets are the same for each hex, while in odd-r
        // they depend on the row. The result is converted back because claims are keyed by odd-r
        // hexes.
        const Int2D axial = Utils::oddr_to_axial(hex);
        for (int32_t d = 0; d < static_cast<int32_t>(Utils::adjacentOffsetsAxial.size()); ++d) {
            const Int2D neighbour =
                Utils::axial_to_oddr(axial + Utils::adjacentOffsetsAxial[static_cast<size_t>(d)]);
            const int64_t* neighbourOwner = claims.tryGet(neighbour);
            // Where two owners meet, each side fails this test from its own hex, so both draw a
            // piece on the shared edge.
            if (neighbourOwner && *neighbourOwner == owner) continue;
            engine::GameObject* border = eng.instantiate(*piece, parent);
            if (!border) continue;
            // All pieces of a hex share one position. The index d picks the neighbour and also the
            // turn, so the order of the offsets must agree with rotIndexToEulerY.
            border->transform().setPosition(Utils::coordToVec(hex, BORDER_HEIGHT));
            border->transform().setRotation(
                engine::Quaternion::euler(BORDER_PITCH, Utils::rotIndexToEulerY(d), 0.f));
        }
    }
}

void ChunkEntityManager::onDiplomacyChange() {
    // If the replay position is not on display yet, the coming tick change reads the new statuses
    // anyway.
    if (!isCurrentMVOTickloaded()) return;
    const ActivityRound* record = activityLoader.getActivity(MapView::currentRoundIndex);
    if (!record) return;
    reloadBorders();
    if (const auto* tick = tickOf(record, MapView::currentTick))
        for (const auto& [id, entity] : *tick)
            if (entity->container) EntityContainer::of(entity->container)->updateVisuals();
}

void ChunkEntityManager::freeEntityContainers() {
    AssetPool* assets = pool();
    if (!assets) return;
    // The entities are found through the loader's record of the shown round, so this has to run
    // while that record is still available.
    if (somethingShown())
        if (const auto* tick = tickOf(activityLoader.getActivity(currentLoadedRoundIndex), currentLoadedTick))
            for (const auto& [id, entity] : *tick)
                if (entity->container) assets->freeEntityContainer(*entity);
    // -10 marks that nothing is shown. The next tick is then not consecutive, and the jump does
    // not look for an old tick.
    currentLoadedRoundIndex = -10;
    currentLoadedTick = -10;
}

void ChunkEntityManager::registerBorderTemplates(engine::Engine& eng, const PrefabStorage& prefabs) {
    const std::pair<const std::string*, const char*> pieces[] = {
        {&prefabs.cityBorderMine, "materials/borders/mine"},
        {&prefabs.cityBorderAlly, "materials/borders/ally"},
        {&prefabs.cityBorderEnemy, "materials/borders/enemy"},
        {&prefabs.cityBorderMineDecal, "materials/borders/mine_decal"},
        {&prefabs.cityBorderAllyDecal, "materials/borders/ally_decal"},
        {&prefabs.cityBorderEnemyDecal, "materials/borders/enemy_decal"},
    };
    for (const auto& [name, materialName] : pieces) {
        // An empty name cannot serve as a key, and a name already taken keeps its template, so a
        // second call changes nothing.
        if (name->empty() || eng.templates().has(*name)) continue;
        // The builder runs later, at each instantiation, so it captures the material's address.
        // The material has to outlive the template.
        engine::Material* material = &eng.materials().get(materialName);
        eng.templates().registerTemplate(*name, [material](engine::GameObject& root) {
            root.addComponent<engine::MeshRenderer>()->sharedMaterial = material;
        });
    }
}
