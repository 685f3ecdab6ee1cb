#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace testserver {

class AccountRoutes;
class ChatServer;
class ClanTable;
class TestServer;

// The world server's routes of a player's profile and of alliance invitations, on the world's alliance
// table (every body {"Item1": value} unless said):
//   "getClan"                {"Item1": tag} -> the alliance's record, or null for a tag it does not hold
//   "getPlayerStatistic"     {"Item1": player id} -> a statistic record generated from the id; 404 for
//                            a player the world does not know
//   "changeMyProfile"        {"Item1": picture} -> 200 and the caller's picture is it; 429 for a
//                            picture that does not exist
//   "invitePlayer"           {"Item1": player id} -> 200, the player is in the caller's alliance's
//                            "invitedPlayers" (so in his "invitations"); 429 unless the caller leads
//                            an alliance and the player is known, not a member and not invited yet
//   "acceptInvitation"       {"Item1": tag} -> the alliance's record with the caller a member; 429
//                            unless he is invited, in no alliance, and its members (leader counted)
//                            are fewer than the largest alliance. The alliance's people hear of it as
//                            of a join by "joinVellmark" (AllianceChat)
//   "declineInvitation"      {"Item1": tag} -> 200 when the invitation was there, else 429
//   "declineAllInvitations"  GET -> 200, no invitation of the caller is left
//   "blockPlayer"            {"Item1": player id} -> 200, the id is in the caller's account record's
//                            "blockedPlayers" on the main server; 429 for himself or one blocked
//                            already
//   "unblockPlayer"          {"Item1": player id} -> 200, the id left that list; 429 when not on it
// A body of another shape answers 400. The caller is the player of the bearer token, else the default
// player. Each route checks and changes the table in one step. Everything may be called from any
// thread while the server runs.
class ProfileRoutes {
public:
    struct Settings {
        int64_t defaultPlayerId = 0;
        // The player of a valid bearer token, else none; empty: tokens are not read.
        std::function<std::optional<int64_t>(std::string_view token)> verifyToken;
        // Whether the world knows the player; empty: every id.
        std::function<bool(int64_t playerId)> knownPlayer;
        // Sets a player's profile picture where his record is kept; empty: nowhere.
        std::function<void(int64_t playerId, int32_t picture)> setPicture;
        int32_t maxClanMembers = 20;  // leader counted
        int32_t pictureCount = 16;    // pictures 0 .. pictureCount - 1 exist
        // Where "acceptInvitation" sends its control and join messages; null: nowhere. It must outlive
        // the routes.
        ChatServer* chat = nullptr;
        std::function<int32_t()> currentRound;  // of those messages; empty: round 1
        std::function<int64_t()> clock;         // Unix ms; empty: the system clock
    };

    // accounts: where "blockedPlayers" is kept; null answers 429 on the block routes.
    ProfileRoutes(ClanTable& clans, AccountRoutes* accounts, Settings settings);

    // Serves the routes on `worldServer` for as long as it runs; the table and accounts must outlive it.
    void install(TestServer& worldServer) const;

    // The statistic record "getPlayerStatistic" answers for the player.
    static nlohmann::json statisticOf(int64_t playerId);

private:
    ClanTable& clans;
    AccountRoutes* accounts;
    Settings settings;
};

}  // namespace testserver
