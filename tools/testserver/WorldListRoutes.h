#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/AccountRoutes.h"
#include "testserver/TestServer.h"

namespace testserver {

// The world list and match history routes of the main server and the spawn routes of a world server,
// for the accounts and worlds of an AccountRoutes:
//   main  "v1/getServerList"        GET, {"Item1": worlds with the caller's joinStatus,
//                                         "Item2": [{"Item1": region, "Item2": type, "Item3": Unix ms}]}
//   main  "swapNewServerSubscribe"  {"Item1": region}; stored as the account's subscribedNewServer
//   main  "getMatchHistory"         GET, the caller's finished worlds
//   main  "getMatchDetails"         {"Item1": world id}; 404 for a world the caller did not finish
//   main  "getMatchDetailsForUser"  {"Item1": world id, "Item2": user id}; {"statistic": [...]}
//   world "open/getSpawnStatus"     {"Item1": player id}, no token needed; {"result": n, "respawnCounter": 0}
//   world "checkFriendSpawnCode"    {"Item1": code}; {"result_code": 0 known code, 1 otherwise}
// Main routes answer 401 without a valid token, bodies of another form 400. Any thread.
class WorldListRoutes {
public:
    // Worlds without "ip", "port" or "chatPort" point at this world server.
    WorldListRoutes(AccountRoutes& accounts, std::string worldHost, int worldPort, int chatPort = 0);

    void installMain(TestServer& mainServer) const;
    void installWorld(TestServer& worldServer) const;

    // A world record (GameServerInstance fields); also given to the accounts for "joinServer".
    void addWorld(nlohmann::json world);
    // The same as the accounts' setJoinStatus, which every route reads.
    void setJoinStatus(int64_t playerId, int32_t worldId, int32_t status);
    void setNextWorlds(nlohmann::json next);
    void addFriendCode(std::string code);
    // A finished world of a player: the history entry, the details answer and per user the statistic.
    void addFinishedWorld(int64_t playerId, nlohmann::json historyEntry, nlohmann::json details,
                          std::map<int32_t, nlohmann::json> statistics);

    // Worlds in several regions, types and states (running, planned, full, in maintenance, starting)
    // for the default run; `now` is Unix ms.
    void addSampleWorlds(int64_t now);

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace testserver
