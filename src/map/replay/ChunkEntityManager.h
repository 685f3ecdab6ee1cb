#pragma once

#include <cstdint>

class ChunkActivityLoader;

// Shows one chunk's entities and borders at the replay position. Its rounds hold no activity yet,
// so showing a tick places nothing; it records the shown position and tells the loading cover that
// the chunk is loaded, once per tick shown. Main thread.
class ChunkEntityManager {
public:
    explicit ChunkEntityManager(ChunkActivityLoader& activityLoader);

    // Shows the replay position unless it is already shown; each newly shown tick is one load report.
    void onTickChange(bool forceJump);
    void onDiplomacyChange() {}
    // Hands the shown entities' scene objects back to the pool; nothing is shown yet, so this only
    // forgets the shown position.
    void freeEntityContainers();
    // The shown position equals the replay position.
    bool isCurrentMVOTickloaded() const;

    ChunkActivityLoader& activityLoader;
    int32_t currentLoadedRoundIndex = -10;
    int32_t currentLoadedTick = -10;
};
