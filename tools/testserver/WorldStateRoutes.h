#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/ChunkActivity.h"
#include "testserver/ClanTable.h"
#include "testserver/TestServer.h"
#include "testserver/WorldGenerator.h"

namespace testserver {

// The world server's routes of a whole world load, answered from a generated world:
//   "open/ping"                      {"serverStatus", "nextroundat"}
//   "getWorldDetails"                {"worldid", "timestamp", "minPointFractionToBeAttackable",
//                                     "endgameroundshold", "nextroundat", "currentround", "mapsize",
//                                     "lastServerRound"}
//   "open/getSpawnStatus"            {"Item1": player id} -> {"result": standing, "respawnCounter": n}
//   "getSpawnArea"                   {"Item1": friend code or ""} -> 200; the caller now selects a spawn
//   "getConfigFileHash"              {"Item1": hash of the configuration document}
//   "getConfigFile"                  the configuration document, as stored
//   "getAllPlayers"                  every player; the caller's own record tagged "YOU"; "clan" and
//                                    "invitations" as the alliance table has them
//   "getAllClans"                    every alliance of the alliance table
//   "getPlayerSpecificInformation"   [{"Item1": round, "Item2": tick count}, ...]
//   "v1/getMiniMapTiles"             {"Item1": first round} -> the binary tile delta from that round on
//   "setFCMToken"                    {"Item1": token} -> 200
//   "getChunkActivity"               {"Item1": "x-y" chunk, "Item2": first round, "Item3": last round}
//                                    -> one line per round with activity in the chunk (ChunkActivity)
//   "chooseSpawnTile"                {"Item1": "x-y", "Item2": civilisation} -> 200, the caller spawned
//                                    with its capital there; 429 unless the caller is choosing a spawn,
//                                    the hex lies in the map, is LAND and free, and the civilisation
//                                    is free or owned
//   "clearDeath"                     GET -> 200, the caller not spawned; 429 unless defeated
//   "getMinimapEntities"             GET -> [{"p": "x-y", "c": owner or -1, "e": entity type or -1,
//                                    "o": entity owner}, ...], one per owned or occupied hex
// ("getSettings" and "saveSettings" are the settings routes every local server has.) The caller is the
// player of the bearer token: checked by the verifier when one is set (401 without a valid token on
// every route but the two open ones), else read from the token's "sub" claim, else the recipe's
// default player. A body of the wrong shape answers 400. Everything may be called from any thread
// while the server runs; the world can be changed between requests.
class WorldStateRoutes {
public:
    struct Settings {
        std::function<int64_t()> clock;  // Unix ms of the world server; empty: the system clock
        // The player id of a valid bearer token, else none; empty: tokens are not checked.
        std::function<std::optional<int64_t>(std::string_view token)> verifyToken;
        // Whether the player owns the civilisation; empty: only the free ones count.
        std::function<bool(int64_t playerId, int32_t civ)> ownsCiv;
    };

    // Standings of "open/getSpawnStatus" (the client's remote player states).
    static constexpr int32_t NOTSPAWNED = 0;
    static constexpr int32_t SPAWNEDANDALIVE = 1;
    static constexpr int32_t DEFEAT = 2;
    static constexpr int32_t SELECTINGSPAWNPOINT = 3;
    // Server states of "open/ping".
    static constexpr int32_t ROUND_CALCULATION = 1;
    static constexpr int32_t NORMAL = 3;

    static constexpr int64_t ROUND_LENGTH_MS = 3'600'000;

    // Broken "getChunkActivity" answers on purpose, on top of the server's own scripts (no answer,
    // status, cut body): an extra line of a round the world does not know, an extra line of a known
    // round outside the asked span, or the first line's record one tick short.
    enum class ActivityFault { NONE, UNKNOWN_ROUND_LINE, OUTSIDE_SPAN_LINE, SHORT_RECORD };

    WorldStateRoutes(WorldRecipe recipe, std::string configDocument, Settings settings = {});

    // Serves the routes on `server` for as long as it runs (the world stays shared with it).
    void install(TestServer& server) const;

    // The fixture configuration document of the tests' data folder, as text.
    static std::string fixtureConfigDocument();
    // The 32-bit FNV-1a hash of a text, as a signed number.
    static int32_t hashOf(std::string_view text);

    // ---- the world as the main server lists it: a world record (GameServerInstance fields) for the
    // world server at ip:port.
    nlohmann::json instanceRecord(const std::string& ip, int port, int chatPort = 0) const;

    // ---- changing the world
    void setClock(std::function<int64_t()> clock);
    void setVerifier(std::function<std::optional<int64_t>(std::string_view)> verifyToken);
    void setCivOwnership(std::function<bool(int64_t playerId, int32_t civ)> ownsCiv);
    void advanceRound();
    void setServerStatus(int32_t status);
    // None: the top of the clock's next hour.
    void setNextRoundAt(std::optional<int64_t> unixMs);
    // A player's standing; a player without one is SPAWNEDANDALIVE (every caller owns the world's
    // own record).
    void setStanding(int64_t playerId, int32_t standing);
    void setRespawnCounter(int64_t playerId, int32_t counter);
    void setConfigDocument(std::string text);
    void setActivityFault(ActivityFault fault);
    // An entity (a tagged record with "p") that stands on its hex at every tick of every round.
    void addStandingEntity(nlohmann::json entity);
    // Where "getAllPlayers" takes the caller's own record from: the source gets the generated record
    // (with the caller's id) and answers the one to serve. Empty: the generated record. Called without the
    // world's lock.
    void setOwnRecordSource(std::function<nlohmann::json(nlohmann::json generated)> source);

    // ---- reading the world
    int32_t currentRound() const;
    int32_t configHash() const;
    // Unix ms of the world's clock.
    int64_t now() const;
    // The configuration document as stored.
    std::string configDocument() const;
    // The player's standing (SPAWNEDANDALIVE when never set) and, once spawned here, its capital.
    int32_t standing(int64_t playerId) const;
    std::optional<std::pair<int32_t, int32_t>> spawnedAt(int64_t playerId) const;
    // The gem price of each civilisation of the configuration document, by id.
    std::vector<int32_t> civPrices() const;
    const WorldRecipe& recipe() const;
    // The world as generated so far (a copy).
    WorldGenerator world() const;
    // The world's alliances, seeded with the generated ones; a caller of "getAllPlayers" or
    // "getAllClans" is adopted into the first (ClanTable::adoptOwnPlayer). Shared with the routes.
    ClanTable& clans() const { return *state->clans; }

private:
    struct State {
        explicit State(WorldRecipe recipe) : world(recipe) {}
        mutable std::mutex mutex;
        WorldGenerator world;
        std::string config;
        int32_t configHash = 0;
        Settings settings;
        int32_t serverStatus = NORMAL;
        std::optional<int64_t> nextRoundAt;
        std::map<int64_t, int32_t> standings;
        std::map<int64_t, int32_t> respawnCounters;
        std::map<int64_t, std::pair<int32_t, int32_t>> capitals;  // of the players spawned here
        std::map<int64_t, int32_t> civs;                          // their chosen civilisations
        std::vector<int32_t> civPrices;                           // of the configuration document
        ActivityFault activityFault = ActivityFault::NONE;
        nlohmann::json standingEntities = nlohmann::json::array();
        std::function<nlohmann::json(nlohmann::json)> ownRecordSource;
        std::shared_ptr<ClanTable> clans;
        // The activity of the world by player, kept while the world and its standing entities stay as
        // they are: the chunks ask for their rounds one by one, and each round is made once.
        std::map<int64_t, std::unique_ptr<ChunkActivity>> activities;

        int64_t now() const;        // with the mutex held
        int64_t nextRound() const;  // with the mutex held
        // The caller's player id, or none for a token the verifier refuses. With the mutex held.
        std::optional<int64_t> caller(const RecordedRequest& r) const;
        // The player's activity, made on first use. With the mutex held.
        const ChunkActivity& activityOf(int64_t playerId);
    };
    std::shared_ptr<State> state;
};

}  // namespace testserver
