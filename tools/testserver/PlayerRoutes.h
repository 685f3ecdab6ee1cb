#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "testserver/TestServer.h"

namespace testserver {

// The world server's refetch routes of single players and alliances, answered from the records this
// object is given: "getPlayer" {"Item1": player id} answers the player's record (404 for an unknown
// id); "getClan" {"Item1": tag} answers the alliance's record, or null for a tag it does not hold (the
// alliance is gone). A body of another shape answers 400. Records may change while the server runs.
class PlayerRoutes {
public:
    PlayerRoutes();

    // Serves both routes on `server` for as long as the server runs (the records stay shared with it).
    void install(TestServer& server) const;

    void setPlayer(int64_t playerId, const nlohmann::json& record);
    void removePlayer(int64_t playerId);
    void setClan(const std::string& tag, const nlohmann::json& record);
    void removeClan(const std::string& tag);

private:
    struct Records {
        std::mutex mutex;
        std::map<int64_t, std::string> players;    // JSON text by id
        std::map<std::string, std::string> clans;  // JSON text by tag
    };
    std::shared_ptr<Records> records;
};

}  // namespace testserver
