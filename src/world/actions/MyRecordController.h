#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"

// The changes of my own player record that no request of mine carries: the spawn hex I pick before
// I confirm it, and the end of a chat ban that the chat channel announces. Screens change my record
// through it. Static; main thread only.
class MyRecordController {
public:
    MyRecordController() = delete;

    // Makes hex my record's capitalPosition; false, changing nothing, while no record of mine is
    // loaded.
    static bool chooseSpawnPosition(Int2D hex);
    // Chat is blocked for me until that Unix time in ms; nothing while no record of mine is loaded.
    static void setChatBlockedUntil(int64_t untilMs);
};
