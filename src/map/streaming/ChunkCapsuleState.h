#pragma once

#include "core/geometry/Int2D.h"
#include "core/net/ResponsibleBehaviour.h"

// What a chunk's capsule tells the TerrainChunk it carries: where the chunk lies and how far its terrain
// is. TerrainChunkCapsule is the one; the chunk reads this part of it without knowing the rest.
class ChunkCapsuleState : public ResponsibleBehaviour {
public:
    Int2D coord;
    // Set on the main thread when the finished meshes arrive.
    bool containsAnyOwnTiles = false;
    bool fullyInitialized = false;
};
