#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/net/TypedWebanswerSmall.h"
#include "core/net/WebanswerSmall.h"
#include "world/model/LoadedWorld.h"
#include "world/model/TileStore.h"

class WorldStateCache;

// The world server's side of a world load. One attempt asks the load's routes in their order and reads
// every answer into a new LoadedWorld::State; the rules come from memory, the cached document or the
// server, and the tile store is brought up to the current round. It knows no scene, registry or screen:
// whoever runs it hands in the world server's requests and hears of the progress, so the loading scene,
// a test against the local servers and the map's streaming and replay (fetchTileDelta) all use it.
// Every call blocks its thread: run it on the pool.
class WorldStateFetch {
public:
    using State = LoadedWorld::State;
    // What the loading screen shows while an attempt runs.
    enum class LoadingState : int32_t { UNKNOWN = 0, WAITING_FOR_ROUND_CALC = 1, LOADING_INTO_GAME = 2 };

    // Bounds of the progress bar's target as the load goes on.
    static constexpr float PROGRESS_PINGED = 0.2f, PROGRESS_RULES = 0.4f, PROGRESS_RECORDS = 0.6f,
                           PROGRESS_TILES = 0.8f, PROGRESS_DONE = 1.f;
    static constexpr int64_t PING_INTERVAL_MS = 3'000;
    // A round closer than this (or being computed) makes the load wait.
    static constexpr int64_t MIN_TIME_BEFORE_NEXT_ROUND_MS = 9'999;

    // The joined world's server as the caller reaches it. Both return the answer and never throw for a
    // server failure; a request without answer is repeated when `retry` holds.
    struct WorldServer {
        std::function<WebanswerSmall(const std::string& route, const std::optional<std::string>& body,
                                     bool retry)>
            request;
        std::function<TypedWebanswerSmall<TileStore::Partial>(const std::string& route,
                                                              const std::string& body)>
            requestTiles;
    };
    // What the caller hears while an attempt runs; an unset member hears nothing, an unset `wait`
    // sleeps. Any of them, and either request, may throw to stop the attempt: the exception leaves it
    // as it is.
    struct Progress {
        std::function<void(LoadingState)> loadingState;
        std::function<void(float target)> progress;  // the bar's target, 0..1
        std::function<void(int64_t ms)> wait;        // between two pings
    };

    // An asserted answer had the status 430: the world server is computing a round.
    struct RoundBeingComputed {};

    // How an attempt ended, when no answer failed it (a failure throws).
    struct Outcome {
        enum class Kind { LOADED, RESPAWN_COUNTER_RAISED, ROUND_BEING_COMPUTED };
        Kind kind = Kind::LOADED;
        std::shared_ptr<State> state;  // LOADED: the new state
        int32_t respawnCounter = 0;    // RESPAWN_COUNTER_RAISED: the server's counter
    };

    WorldStateFetch(WorldServer server, Progress progress, int64_t myPlayerId,
                    std::optional<std::string> friendSpawnCode);

    // One attempt of a load: waits for the earlier loads' file writes, pings until the server lets the
    // load go on, then asks the routes in order. `carried` is the tile store of the previous load of
    // this world, or null to start from the cached or an empty store; on LOADED it has been merged and
    // moved into the new state. A 430 from any asserted answer ends the attempt (ROUND_BEING_COMPUTED);
    // any other unexpected status throws WebanswerSmall::ExceptionNot200, and a malformed answer or a
    // duplicate key throws another std::exception.
    Outcome attempt(const WorldStateCache& cache, TileStore* carried) const;

    // "v1/getMiniMapTiles" from firstRound on. Throws RoundBeingComputed on 430 and
    // WebanswerSmall::ExceptionNot200 on any other status but 200.
    TileStore::Partial fetchTileDelta(int64_t firstRound) const;

private:
    // The attempt's steps; a 430 leaves them as RoundBeingComputed.
    Outcome steps(const WorldStateCache& cache, TileStore* carried) const;
    void ping(State& state) const;
    // An asserted answer: 200 passes; 430 throws RoundBeingComputed; anything else throws
    // ExceptionNot200 with the body cut as the request layer cuts every body it reports.
    WebanswerSmall fetch(const std::string& route,
                         const std::optional<std::string>& body = std::nullopt) const;
    nlohmann::json fetchJson(const std::string& route,
                             const std::optional<std::string>& body = std::nullopt) const;

    void showLoadingState(LoadingState state) const;
    void showProgress(float target) const;

    WorldServer server;
    Progress progress;
    int64_t myPlayerId = 0;
    std::optional<std::string> friendSpawnCode;
};
