#pragma once

#include "core/geometry/Int2D.h"
#include "world/model/HexTile.h"

// The tile of the loaded world's tile store, else the default tile of the hex. Lies at the map's root
// so that every folder of the map can read a tile without reaching up to the streaming.
HexTile tileOrDefault(Int2D hex);
