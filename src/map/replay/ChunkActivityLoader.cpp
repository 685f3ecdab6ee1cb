#include "map/replay/ChunkActivityLoader.h"

ChunkActivityLoader::ChunkActivityLoader(TerrainChunk& chunk)
    : terrainChunk(chunk), chunkEntityManager(std::make_unique<ChunkEntityManager>(*this)) {}

void ChunkActivityLoader::onTickChange(bool forceJump) {
    chunkEntityManager->onTickChange(forceJump);
}
