#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/geometry/MyHashMap.h"
#include "core/net/GameServerInstance.h"
#include "world/model/Clan.h"
#include "world/model/Player.h"
#include "world/model/TileStore.h"

class GameStateLoader;

// The owner of the world being played: the state the last finished load produced, the lock over its
// stored tile codes, and the file writes that loads started and have not finished. The loading scene
// fills it; every reader of the loaded world asks it. Static; main thread unless a member says more.
class LoadedWorld {
public:
    // The loaded world, one new object per load attempt.
    struct State {
        int32_t id = 0;  // world id
        GameServerStatus serverState = GameServerStatus::STARTING;
        RemotePlayerState playerState = RemotePlayerState::NOTSPAWNED;
        int64_t nextRoundAt = 0;  // Unix ms
        int32_t current_GLOBAL_Round = 0;
        // An attack between two players is allowed when this fraction of the larger of their last-round
        // points is at most the smaller.
        float minPointFractionToBeAttackable = 0;
        int32_t endgameroundshold = 0;  // rounds the leading alliance has held the winning share
        int32_t config_hash = 0;
        int32_t tiles_p_a = 0;            // side of the square map in hexes
        int32_t chunks_p_a = 0;           // tiles_p_a / 10
        int64_t offsetToServerClock = 0;  // ms to subtract from the device clock to get server time
        int32_t lastServerRound = 0;
        MyHashMap<int64_t, std::shared_ptr<Player>> players;  // by playerId; my own record is a LocalMe
        MyHashMap<std::string, std::shared_ptr<Clan>> clans;  // by tag
        std::string worldRemoteSettings;                      // JSON text, unparsed
        std::map<int32_t, int32_t> ticksperRound;  // round number to tick count; position = round index
        TileStore tileStore;
    };

    // ---- the state
    // The loaded world; null while none is (the loading scene runs, or no world was joined).
    static State* state() { return current.get(); }
    // The same, shared: for work that outlives the frame it starts in (the chunk worker's copy).
    static const std::shared_ptr<State>& shared() { return current; }
    // The loaded world's current round; 0 while none is loaded.
    static int32_t currentRound() { return current ? current->current_GLOBAL_Round : 0; }

    // ---- the tile lock
    // Held by whoever reads stored tile codes off the main thread (the chunk worker copying a chunk's
    // tiles) and by the main thread when it changes a stored tile; held briefly, and nothing else is
    // taken under it. Any thread.
    static std::mutex& tileLock() { return tileCodeLock; }

    // ---- the pending background writes
    // Unfinished file writes of loads; each load attempt waits for them, in order, before it starts.
    // Any thread.
    static void addBackgroundTask(std::shared_future<void> task);
    static size_t pendingBackgroundTaskCount();
    // Waits for every background task in the order added, and empties the list.
    static void awaitBackgroundTasks();

private:
    // The loading scene publishes and forgets the state (GameStateLoader::currState names it).
    friend class GameStateLoader;
    static inline std::shared_ptr<State> current;

    static inline std::mutex tileCodeLock;
    static inline std::mutex backgroundTasksLock;
    static inline std::vector<std::shared_future<void>> backgroundTasks;  // guarded by backgroundTasksLock
};
