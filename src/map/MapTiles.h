#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"
#include "world/model/HexTile.h"

// The tile of the loaded world's tile store, else the default tile of the hex. Lies at the map's root
// so that every folder of the map can read a tile without reaching up to the streaming.
HexTile tileOrDefault(Int2D hex);

// A player id that stands for no owner of a tile (MapManager::NO_OWNER).
inline constexpr int64_t NO_TILE_OWNER = -10;
