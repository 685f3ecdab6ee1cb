#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/Utils.h"

// std::sqrt is not constexpr everywhere: Newton steps in double, rounded once to float, give the
// same correctly rounded result.
constexpr float configConstSqrt(float v) {
    double x = v > 1 ? static_cast<double>(v) : 1.0;
    for (int i = 0; i < 64; ++i) x = 0.5 * (x + static_cast<double>(v) / x);
    return static_cast<float>(x);
}

// Constants of the map geometry, of marker and icon placement over the map, of the visibility
// cut-offs and a few timings, plus the switch for detailed logging.
struct Config {
    Config() = delete;

    // A hex is in the map when column and row are both at least this and below the size minus this.
    static constexpr int32_t safetyDistanceToMapEnd = 3;
    static constexpr float seaLevel = 0.85f;
    static constexpr float meshHeightFactor = 5.0f;  // terrain height-curve value to world units
    static constexpr float spawnheight = 5.01f;      // world y of a hex centre
    static constexpr int32_t x_offset = 24;          // hex width: centre distance of two neighbours in a row
    static constexpr int32_t tiles_per_chunk_p_a = 10;
    static constexpr float meshOptThreshold = 0.047f;
    static constexpr float cityUiOffsetY = 8.0f;
    static constexpr int64_t EVENTFINISH_SOUNDTIMEOUT = 200;  // ms after an end time a finish sound may play
    static constexpr int32_t animCutoffDistance = 240;
    static constexpr int32_t effectCutoffDistance = 150;
    static constexpr float tileYieldIconHeightFlat = 10.0f;
    static constexpr float tileYieldIconHeightMountain = 16.0f;
    static constexpr float tileYieldIconZOoffset = -8.0f;
    static constexpr float tileYieldIconZOoffsetMountain = -4.0f;
    static constexpr float stratResIconZOoffset = -11.0f;
    static constexpr float stratResIconYOoffset = 5.0f;
    static constexpr float realTimeStatsUpdateInterval = 1.0f;  // seconds
    static constexpr float groundSpriteLift = 0.4f;
    static constexpr int64_t MAP_PIRATE_USERID = -1;
    static constexpr bool PRODUCTION_BUILD = true;
    static constexpr int64_t SAFETY_PRE_ROUND_TIME_PADDING = 1000;  // ms before the next round

    // Derived in single precision, in this order.
    static constexpr float hexSize = 24.0f / Utils::SQRT3;                  // 13.856407, centre to corner
    static constexpr float y_offset = hexSize * 3.0f * 0.5f;                // 20.784611, row to row along z
    static constexpr int32_t chunksize_x = x_offset * tiles_per_chunk_p_a;  // 240
    static constexpr float maxHexDist = configConstSqrt(y_offset * y_offset + 144.0f);  // 24.0
    static constexpr float chunksize_y = y_offset * 10.0f;                        // 207.8461

    // True inside the editor, or on a device whose identifier is on the developer list (exact
    // match). Evaluated on every call.
    static bool shouldShowDetailedLogs();
    // The developer devices: 32 lower-case hexadecimal digits each; other entries are ignored.
    static void setDeveloperDevices(std::vector<std::string> deviceIds);
};
