#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"

// One hex of the map as the player knows it: terrain, humidity, forest, resources and since when it
// is fully seen. Kept by the TileStore; a hex the store does not hold reads as getDefault.
struct HexTile {
    using Terrain = HexTerrain;
    using Humidity = HexHumidity;

    Int2D p;  // odd-r hex position
    Terrain t = Terrain::WATER;
    Humidity h = Humidity::DESERT;
    std::optional<GlobalResource> gR;
    std::optional<LocalResource> lR;
    bool f = false;  // forest
    // Round index (position of the round in the loaded state's ticks per round) and tick since which
    // the hex is fully seen; -1 never fully seen; -2 only on a default tile.
    int32_t fR = -1;
    int32_t fT = -1;
    bool a = false;  // terrain height blended with the neighbours

    // The tile for a hex the store does not hold: WATER, DESERT, nothing on it, fR = fT = -2.
    static HexTile getDefault(Int2D p);

    int32_t getMovementCost() const { return f ? 2 : 1; }

    // Debug text: "oddr: 3-4, Terrain<LAND>, Humidity<GRAS>, GlobalResource<IRON>, LocalResource<>,
    // Forest<True>, FullVisionSince<300:5>, N<False>".
    std::string toString() const;

    bool operator==(const HexTile&) const = default;

    // Range checks of the enumerations as they arrive from outside (file, answer, JSON).
    static bool isTerrain(int32_t v) { return v >= 0 && v <= 2; }
    static bool isHumidity(int32_t v) { return v >= 0 && v <= 4; }
    static bool isGlobalResource(int32_t v) { return v >= 0 && v < GLOBAL_RESOURCE_COUNT; }
    static bool isLocalResource(int32_t v) { return v >= 0 && v < LOCAL_RESOURCE_COUNT; }
};

// JSON form (tiles of campaign levels): the field names as keys, p as "x-y", enumerations as numbers,
// absent fR and fT read as -1, an absent resource as none. The reader throws jsonread::ReadError for
// a value of the wrong kind, an enumeration value without a member or a position with a negative
// component (positions index per-tile buffers later).
void to_json(nlohmann::json& j, const HexTile& tile);
void from_json(const nlohmann::json& j, HexTile& tile);
