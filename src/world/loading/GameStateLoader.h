#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/geometry/MyHashMap.h"
#include "world/model/Clan.h"
#include "world/model/Player.h"
#include "world/model/TileStore.h"

// Loads a joined world's whole state from the world server and publishes it as currState. So far only
// the loaded state itself, which the world model's lookups read.
class GameStateLoader {
public:
    enum class GameServerStatus : int32_t {
        STARTING = 0,
        ROUND_CALCULATION = 1,
        ERROR_MODE = 2,
        NORMAL = 3,
        FINISHED = 4,
        STARTUPERROR = 5,
        AFTERROUNDCOMPUTATION = 6,
        PLANNED = 7,
    };
    enum class RemotePlayerState : int32_t {
        NOTSPAWNED = 0,
        SPAWNEDANDALIVE = 1,
        DEFEAT = 2,
        SELECTINGSPAWNPOINT = 3
    };

    // The loaded world, one new object per load attempt.
    struct State {
        int32_t id = 0;  // world id
        GameServerStatus serverState = GameServerStatus::STARTING;
        RemotePlayerState playerState = RemotePlayerState::NOTSPAWNED;
        int64_t nextRoundAt = 0;  // Unix ms
        int32_t current_GLOBAL_Round = 0;
        float minPointFractionToBeAttackable = 0;
        int32_t endgameroundshold = 0;
        int32_t config_hash = 0;
        int32_t tiles_p_a = 0;   // side of the square map in hexes
        int32_t chunks_p_a = 0;  // tiles_p_a / 10
        int64_t offsetToServerClock = 0;
        int32_t lastServerRound = 0;
        MyHashMap<int64_t, std::shared_ptr<Player>> players;  // by playerId; my own record is a LocalMe
        MyHashMap<std::string, std::shared_ptr<Clan>> clans;  // by tag
        std::string worldRemoteSettings;
        std::map<int32_t, int32_t> ticksperRound;  // round number to tick count; position = round index
        TileStore tileStore;
    };

    // The loaded world; null while the loading scene runs. Main thread.
    static inline std::shared_ptr<State> currState;
};
