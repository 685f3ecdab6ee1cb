#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry/Int2D.h"
#include "map/streaming/ChunkCapsuleState.h"
#include "map/streaming/MeshData.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine
class ChunkActivityLoader;
class TerrainChunk;

// One map chunk as a scene object, made by the chunk streaming and kept while the scene lives: builds
// the chunk's terrain and water meshes on the chunk worker, finishes them on the main thread and
// carries the chunk's TerrainChunk. Its object is named "Chunk x-y".
class TerrainChunkCapsule final : public ChunkCapsuleState {
public:
    // The name of the capsule template.
    static constexpr const char* TEMPLATE = "ChunkCapsule";

    // Main thread, before the capsule's object is activated.
    void init(Int2D coord, bool initiallyActive);
    // Switches the terrain, the water and the chunk's object.
    void setChunkActive(bool active);

    // Reads the world z and queues the terrain job.
    void awake() override;

    // Registers the template: a root holding the capsule, with "Terrain" and "Water" mesh holders
    // and the chunk object with its border parent; the root is stored inactive.
    static void registerTemplate(engine::Engine& e);

    int32_t trueChunkPosZ = 0;
    TerrainChunk* chunk = nullptr;                // set in the template
    engine::GameObject* terrainParent = nullptr;  // set in the template
    engine::GameObject* waterParent = nullptr;    // set in the template
    bool initiallyActive = false;

private:
    void finalizeChunk(std::unique_ptr<MeshData> terrain, std::unique_ptr<MeshData> water,
                       std::unique_ptr<ChunkActivityLoader> loader);
};
