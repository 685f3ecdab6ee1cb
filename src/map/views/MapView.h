#pragma once

#include <cstdint>

// The world map's view with the replay timeline. So far the least the world-state loader needs: the
// shown position (round index, tick) and where a load puts it. Round indexes are positions in the
// loaded state's ticks per round, 0 being the oldest known round. Main thread.
class MapView {
public:
    static inline int32_t currentRoundIndex = 0;
    static inline int32_t currentTick = 0;

    // Sets the position at load: the last tick of the newest known round when forced, else of the
    // round that was the newest at the previous load (the world remote setting
    // "maxEverLoadedRoundIndex", capped at the newest); then, unless the editor login keeps the player
    // from being moved on, stores the newest round index in that setting. Without a known round the
    // position is (0, 0) and the setting is left alone.
    static void init(bool forceSkipToLastTick);

    static int32_t getKnownRoundCount();
    // The tick count of the known round at index; 0 for an index outside the known rounds.
    static int32_t getTickCountOfRoundIndex(int32_t index);
};
