#pragma once

#include <cstdint>

// The kinds of decoration a hex shows, in the order a hex lists them. The terrain chunks take it over
// as their nested name (TerrainChunk::MapAssetType), so that the pool's header needs no chunk.
enum class MapAssetType : int32_t { MOUNTAIN = 0, FOREST = 1, RESOURCE = 2 };
