#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testserver/TestServer.h"

namespace testserver {

// The main server's account and world-entry routes, answered from accounts, games-platform codes and
// worlds that the test (or the default run) sets up:
//   "open/login"           {"Item1": games code} or {"Item3": name, "Item4": password}
//   "open/register"        {"Item1"?: games code, "Item3": name, "Item4": picture, "Item5": language,
//                           "Item6": inviter}
//   "refreshJWT"           GET, renews the bearer token
//   "getUserInformation"   GET, the account record
//   "startSingleplayer"    GET, the campaign world with a world token
//   "joinServer"           {"Item1": world id}; 404 for an unknown world
//   "registerPassword"     {"Item1": password}
//   "registerGooglePlayID" {"Item1": games code}
//   "deleteAccount"        GET
//   "purchaseCiv"          {"Item1": civilisation id}; takes its price from "diamonds" and adds it to
//                          "ownedCivs"; 429 for an unknown or owned civilisation or too few gems
//   "ratingDone"           GET, sets "storeRatingDone"; 429 when it is set already
// Login answers carry {"result_code": n, "credentials": {"access_token": token}} on success.
// Tokens are compact JSON Web Tokens signed with HMAC-SHA256 under the key of the settings, with the
// claims "sub" (the player id as decimal text) and "exp" (seconds since the epoch). Every route but
// the two open ones answers 401 without a valid, unexpired token of an existing account. A body that
// is not the route's form answers 400. Passwords are kept only as salted hashes. Everything may be
// called from any thread while the server runs.
class AccountRoutes {
public:
    struct Settings {
        std::string tokenKey;                            // signing key; must not be empty
        int64_t tokenLifetimeMs = 7LL * 24 * 3'600'000;  // from issue to "exp"
        std::function<int64_t()> clock;                  // Unix ms; empty: the system clock
        // Where the campaign world of "startSingleplayer" and the worlds added by addWorld point.
        std::string worldHost = "127.0.0.1";
        int worldPort = 0;
        int chatPort = 0;
    };

    // Throws std::invalid_argument for an empty token key.
    explicit AccountRoutes(Settings settings);

    // Serves the routes on `mainServer` for as long as it runs (the state stays shared with it).
    void install(TestServer& mainServer) const;

    // 32 random bytes as hex, from the system's random source: a key for one run.
    static std::string randomKey();

    // ---- accounts
    // A new account with this name (and password, when given); its id.
    int64_t addAccount(const std::string& username, std::optional<std::string> password = std::nullopt);
    // Merges the members of `patch` into the account record that "getUserInformation" answers.
    void patchRecord(int64_t playerId, const nlohmann::json& patch);
    std::optional<nlohmann::json> record(int64_t playerId) const;
    std::optional<int64_t> findAccount(const std::string& username) const;
    std::vector<int64_t> accountIds() const;
    bool passwordMatches(int64_t playerId, const std::string& password) const;
    // The language code sent at registration.
    std::optional<std::string> language(int64_t playerId) const;

    // ---- games platform
    // The platform's code `code` stands for the games account `gamesId` (codes may be used again).
    void addGamesCode(const std::string& code, const std::string& gamesId);
    void linkGamesAccount(int64_t playerId, const std::string& gamesId);
    std::optional<std::string> linkedGamesAccount(int64_t playerId) const;

    // ---- tokens
    std::string issueToken(int64_t playerId) const;
    std::string issueToken(int64_t playerId, int64_t expiresAtMs) const;
    // The player id of a token whose signature fits and that has not expired; else none.
    std::optional<int64_t> verifyToken(std::string_view token) const;
    // The existing account whose valid bearer token the request carries; else none.
    std::optional<int64_t> callerOf(const RecordedRequest& r) const;

    // ---- worlds
    // A world record (GameServerInstance fields) under its "id"; "ip", "port" and "chatPort" default
    // to the settings' world server.
    void addWorld(nlohmann::json world);
    void removeWorld(int32_t worldId);
    // The one record of where a player stands in each world: the join answers and the world list
    // both read it. 0 for a world the player has not joined.
    void setJoinStatus(int64_t playerId, int32_t worldId, int32_t status);
    int32_t joinStatus(int64_t playerId, int32_t worldId) const;
    // The player's worlds with a join status other than 0, by world id.
    std::map<int32_t, int32_t> joinStatusesOf(int64_t playerId) const;
    // "Item3" of every join answer; "1.0.0" until set.
    void setMinimumJoinVersion(std::string version);
    void setCampaignWorld(nlohmann::json world);
    // The gem price of each civilisation, by id, that "purchaseCiv" charges; none known until set.
    void setCivPrices(std::vector<int32_t> gemsByCiv);

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace testserver
