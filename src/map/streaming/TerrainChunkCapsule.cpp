/*
 * Builds a chunk's meshes on a worker and installs them in the scene on the main thread. awake
 * gathers what the job reads into a shared Job and queues it; the job copies the tiles under the
 * lock, generates the meshes and posts the result to the instant queue, where finalizeChunk fills
 * the mesh holders and marks the capsule initialized. Life tokens guard the capsule and the cover,
 * since both may disappear while the job waits or runs. init must come before awake, which copies
 * the coordinates and the active flag.
 */
#include "map/streaming/TerrainChunkCapsule.h"

#include <stdexcept>
#include <string>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Config.h"
#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/replay/GPUBufferManager.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/MeshGenerator.h"
#include "map/streaming/TerrainChunk.h"
#include "map/InGameMap.h"
#include "world/model/LoadedWorld.h"

namespace {

// What the terrain job hands to the main thread.
struct FinishedChunk {
    // Both meshes and the loader have a single owner and cannot be copied, so the struct travels
    // in a shared pointer that a copyable callback can hold.
    std::unique_ptr<MeshData> terrain, water;
    std::unique_ptr<ChunkActivityLoader> loader;
    bool containsAnyOwnTiles = false;
};

// Through the task manager, the chunk's capsule, the map manager and the shader buffers.
class RegistryOutside final : public ChunkActivityLoader::Outside {
public:
    // Takes plain pointers it does not own, captured when the object is made; each may be null,
    // and its calls then do nothing.
    RegistryOutside(ResponsibleBehaviour* capsule, MapManager* map, GPUBufferManager* buffers)
        : capsule(capsule), map(map), buffers(buffers) {}

    void queueChunkTask(Int2D chunk, std::function<void()> task) override {
        // Without a task manager the task is dropped, not run in place.
        if (G::S && G::S->myTaskManager) G::S->myTaskManager->queueChunkTask(chunk, std::move(task));
    }
    void requestChunkActivity(std::string body,
                              std::function<void(const WebanswerSmall&)> callback) override {
        // Requests start on the main thread, which reads the registry for them: one frame later.
        if (!capsule) return;
        // Copied to a local so that the callback holds the capsule pointer itself and does not
        // depend on this object still existing when it runs.
        ResponsibleBehaviour* owner = capsule;
        // The callback is mutable because it moves the body and the inner callback on into the
        // request; it is good for one run.
        capsule->instantCallbackOnMe(
            [owner, body = std::move(body), callback = std::move(callback)]() mutable {
                owner->requestWithCallbackOnMe(false, ChunkActivityLoader::ACTIVITY_ROUTE, std::move(callback),
                                               std::move(body), true);
            });
    }
    void requestTickChange(Int2D chunk, bool forceJump) override {
        if (map) map->requestTickChange(chunk, forceJump);
    }
    void reportChunkLoaded() override {
        if (!capsule) return;
        // The cover is looked up when the callback runs, not when it is queued, so a map that has
        // gone by then is simply skipped.
        capsule->instantCallbackOnMe([] {
            if (InGameMap::S && InGameMap::S->aufblende) InGameMap::S->aufblende->activatedChunkFullyLoaded();
        });
    }
    void startWritingFullVision(int32_t roundIndex) override {
        if (buffers) buffers->startWritingFullVision(roundIndex);
    }
    void addFullVision(int32_t roundIndex, int32_t tick, Int2D center, int32_t rings) override {
        if (buffers) buffers->addFullVision(roundIndex, tick, center, rings);
    }
    void finishWritingFullVision(int32_t roundIndex) override {
        if (buffers) buffers->finishWritingFullVision(roundIndex);
    }

private:
    ResponsibleBehaviour* capsule;
    MapManager* map;
    GPUBufferManager* buffers;
};

}  // namespace

// Reads the global registries once. awake calls it on the main thread, so the worker gets a
// finished object and need not look up the map manager or the buffers itself.
std::shared_ptr<ChunkActivityLoader::Outside> ChunkActivityLoader::registryOutside(
    ResponsibleBehaviour* capsule) {
    return std::make_shared<RegistryOutside>(capsule, InGameMap::S ? InGameMap::S->mapManager : nullptr,
                                             InGameMap::S ? InGameMap::S->gpuBufferManager : nullptr);
}

// awake copies both values into the job, so a call after it would no longer affect the chunk being
// built.
void TerrainChunkCapsule::init(Int2D coord_, bool initiallyActive_) {
    coord = coord_;
    initiallyActive = initiallyActive_;
}

// The checks matter beyond setup: finalizeChunk may destroy the terrain holder and clear its
// pointer.
void TerrainChunkCapsule::setChunkActive(bool active) {
    if (terrainParent) terrainParent->setActive(active);
    if (waterParent) waterParent->setActive(active);
    if (chunk) chunk->gameObject().setActive(active);
}

void TerrainChunkCapsule::awake() {
    // Cut to an integer, because the height samples lie on whole world units; heightMap takes this
    // as the z of its first row.
    trueChunkPosZ = static_cast<int32_t>(transform().position().z);
    // A scene built without the app's task manager has no chunk worker and builds no terrain.
    MyTaskManager* tasks = G::S ? G::S->myTaskManager : nullptr;
    // Leaves fullyInitialized untouched, so the TerrainChunk never counts as ready and its tick
    // methods return at once.
    if (!tasks) return;
    const PrefabStorage* assets = G::S->prefabStorage;
    // Everything the job reads is taken here, on the main thread; the store's tile codes are read
    // under the tile lock.
    struct Job {
        Int2D coord;
        int32_t trueChunkPosZ;
        bool initiallyActive;
        engine::AnimationCurve island, smoothing;
        std::shared_ptr<LoadedWorld::State> state;
        Aufblende* cover;
        engine::LifeToken coverAlive, capsuleAlive;
        TerrainChunk* chunk;
        std::shared_ptr<CallbackQueues> queues;
        // What the activity loader needs of the registries, taken here.
        std::string worldFolder;
        std::vector<ChunkActivityLoader::KnownRound> knownRounds;
        std::shared_ptr<ChunkActivityLoader::Outside> activityOutside;
    };
    auto job = std::make_shared<Job>();
    job->coord = coord;
    job->trueChunkPosZ = trueChunkPosZ;
    job->initiallyActive = initiallyActive;
    // Without prefab storage the job keeps default-constructed curves.
    if (assets) {
        job->island = assets->islandNoiseCurve;
        job->smoothing = assets->hexSmoothingNoiseCurve;
    }
    // A shared pointer keeps this world state alive until the job is done with it, even if another
    // world is loaded meanwhile.
    job->state = LoadedWorld::shared();
    job->cover = InGameMap::S ? InGameMap::S->aufblende : nullptr;
    // The cover is held as a plain pointer, so the job asks this token before it touches the
    // cover.
    if (job->cover) job->coverAlive = job->cover->lifeToken();
    job->capsuleAlive = lifeToken();
    job->chunk = chunk;
    job->queues = tasks->callbackQueues();
    job->worldFolder = ChunkActivityLoader::loadedWorldFolder();
    job->knownRounds = ChunkActivityLoader::loadedRounds();
    job->activityOutside = ChunkActivityLoader::registryOutside(this);
    // The job touches nothing of the capsule itself, which the scene may destroy while the job runs;
    // what it made reaches the capsule through the main thread's liveness-checked queue.
    tasks->queueChunkTask(coord, [this, job] {
        // A capsule destroyed while its job waited costs no mesh work, and nothing is reported for
        // it.
        if (!job->capsuleAlive.alive()) return;
        // Only chunks that were active from the start are reported.
        const auto reportLoaded = [&job] {
            if (job->initiallyActive && job->coverAlive.alive()) job->cover->activatedChunkFullyLoaded();
        };
        // A chunk whose terrain failed shows nothing; the cover must not wait for it.
        const auto failed = [&job, &reportLoaded](const std::string& what) {
            MyTaskManager::reportException(
                std::runtime_error("terrain of chunk " + job->coord.toText() + ": " + what));
            reportLoaded();
        };
        try {
            if (!job->state) throw std::runtime_error("no world is loaded");
            // An optional lets the copy be built inside the lock's scope and used after it. The
            // lock is held for the copy alone, not for the much longer mesh generation.
            std::optional<MeshGenerator::ChunkTiles> tiles;
            {
                std::lock_guard lock(LoadedWorld::tileLock());
                tiles.emplace(job->coord, job->state->tileStore.tiles);
            }
            MeshGenerator::Meshes meshes = MeshGenerator::generateMeshes(
                job->coord, job->trueChunkPosZ, *tiles, std::move(job->island), std::move(job->smoothing));
            const bool own = tiles->containsAnyOwnTile();
            // Known hexes of the chunk's own always lie under some of its samples; without a mesh
            // the chunk never becomes ready to show them.
            if (own && !meshes.terrain) return failed("no terrain mesh for its known hexes");
            // Samples on the chunk's edge can lie on a neighbour's stored hexes, so a mesh may
            // exist although own is false. Such a chunk gets its terrain and water but no loader;
            // a chunk with neither mesh is not finalized at all.
            if (meshes.terrain) {
                auto finished = std::make_shared<FinishedChunk>();
                finished->containsAnyOwnTiles = own;
                finished->terrain = std::move(meshes.terrain);
                finished->water = std::move(meshes.water);
                if (own && job->chunk)
                    finished->loader = std::make_unique<ChunkActivityLoader>(
                        job->chunk, job->coord, job->worldFolder, job->knownRounds, job->activityOutside);
                // The queue gets its own copy of the token and checks it through the second
                // callback, which keeps the first from using a capsule that no longer exists.
                const engine::LifeToken alive = job->capsuleAlive;
                job->queues->addInstant(
                    [this, finished] {
                        // Set before finalizeChunk, which decides by it whether the city border
                        // object stays, and whose final tick call needs it for isFullyInitialized.
                        containsAnyOwnTiles = finished->containsAnyOwnTiles;
                        finalizeChunk(std::move(finished->terrain), std::move(finished->water),
                                      std::move(finished->loader));
                    },
                    [alive] { return alive.alive(); });
            }
            // Reported here only when the chunk has no hexes of its own. Otherwise the report is
            // left to the activity loader, which can make it through Outside::reportChunkLoaded.
            if (!own) reportLoaded();
        } catch (const std::exception& e) {
            failed(e.what());
        }
    });
}

// Runs on the main thread, where CreateMesh may use the engine. The order at the end matters: the
// loader is handed over first, then the capsule is marked initialized, and only then is the chunk
// asked to show the tick.
void TerrainChunkCapsule::finalizeChunk(std::unique_ptr<MeshData> terrain, std::unique_ptr<MeshData> water,
                                        std::unique_ptr<ChunkActivityLoader> loader) {
    if (!containsAnyOwnTiles && chunk && chunk->cityBorderParent) {
        // Without hexes of its own the chunk has no borders to draw; clearing the pointer keeps it
        // from dangling after the destroy.
        engine().destroy(chunk->cityBorderParent);
        chunk->cityBorderParent = nullptr;
    }
    if (terrainParent) {
        if (terrain) {
            if (auto* filter = terrainParent->getComponent<engine::MeshFilter>())
                filter->mesh = terrain->CreateMesh();
        } else {
            engine().destroy(terrainParent);
            terrainParent = nullptr;
        }
    }
    if (waterParent) {
        // The water vertices lie at height 0, so the holder is raised instead. The factor is the
        // one heightMap applies to its samples, which puts sea level and terrain on the same
        // scale.
        waterParent->transform().localPosition = {0.0f, Config::seaLevel * Config::meshHeightFactor, 0.0f};
        if (auto* filter = waterParent->getComponent<engine::MeshFilter>(); filter && water)
            filter->mesh = water->CreateMesh();
    }
    if (chunk) chunk->activityLoader = std::move(loader);
    // Must precede the call below, which returns without effect while this is false. For the same
    // reason the chunk's earlier onEnable could not show anything yet.
    fullyInitialized = true;
    if (chunk) chunk->onTickChangeInstant(true, true);
}

void TerrainChunkCapsule::registerTemplate(engine::Engine& e) {
    // The builder keeps a reference to the engine, so the engine must outlive the registered
    // template.
    e.templates().registerTemplate(TEMPLATE, [&e](engine::GameObject& root) {
        const PrefabStorage* assets = G::S ? G::S->prefabStorage : nullptr;
        auto* capsule = root.addComponent<TerrainChunkCapsule>();
        // Makes a child with a filter and a renderer. The filter stays without a mesh until
        // finalizeChunk sets one, and without prefab storage the renderer gets no material.
        const auto meshHolder = [&](const char* name, const std::string* material) {
            engine::GameObject* holder = e.createObject(name, &root);
            holder->addComponent<engine::MeshFilter>();
            auto* renderer = holder->addComponent<engine::MeshRenderer>();
            if (material) renderer->sharedMaterial = &e.materials().get(*material);
            return holder;
        };
        capsule->terrainParent = meshHolder("Terrain", assets ? &assets->terrainMaterial : nullptr);
        capsule->waterParent = meshHolder("Water", assets ? &assets->waterMaterial : nullptr);
        engine::GameObject* chunkObject = e.createObject("TerrainChunk", &root);
        capsule->chunk = chunkObject->addComponent<TerrainChunk>();
        // The link back is what the chunk takes its coordinates and its readiness from; without it
        // coord falls back to a default value and isFullyInitialized stays false.
        capsule->chunk->capsule = capsule;
        capsule->chunk->cityBorderParent = e.createObject("CityBorders", chunkObject);
        // Stored inactive so that init can set the coordinates before activation leads to awake.
        root.setActive(false);
    });
}
