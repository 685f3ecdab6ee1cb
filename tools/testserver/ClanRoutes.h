#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testserver/AllianceChat.h"

namespace testserver {

class ChatServer;
class ClanTable;
class TestServer;

// The world server's membership routes of alliances, on the world's alliance table. They check the
// rights and rules themselves, whatever the client let through. Answers that carry an alliance give
// its record as the table holds it.
//   "getNearestClans"       {"Item1": "x-y"} -> every tag, the alliance whose leader has a unit or city
//                           nearest that hex first (alliances without a placed leader last, in table
//                           order)
//   "joinVellmark"          {"Item1": tag} -> the record with the caller a member; 429 (a body
//                           without "tag") unless the alliance is OPEN, its members with the leader are
//                           fewer than maxClanMembers, the caller is in no alliance and his
//                           pointsFromLastRound reach its minPoints
//   "createClan"            {"Item1": tag, "Item2": name, "Item3": description, "Item4": icon,
//                           "Item5": banner} -> the new record, the caller its leader, the tag in upper
//                           case; 403 when the caller is in an alliance; 400 for a name or tag against
//                           the client's rules (name 3 to 24 characters without blanks at the ends or
//                           two in a row, tag 2 to 5 characters without blanks); 429 when the tag is
//                           taken in any letter case
//   "changeClan"            {"Item1": name, "Item2": "quoven", "Item3": description, "Item4": required
//                           power as a text, "Item5": join status, "Item6": icon, "Item7": banner} ->
//                           the changed record; 403 unless the caller leads an alliance; 400 unless
//                           Item2 is "quoven", Item4 a whole non-negative number in decimal digits,
//                           the status 0 or 1 and the name by the rules above
//   "leaveVellmark"         GET -> the record without the caller (a leaving leader hands the lead to
//                           the first member), or null when nobody is left and the alliance is gone;
//                           429 when the caller is in no alliance
//   "kickPlayer"            {"Item1": player id} -> the record without him; 403 unless the caller
//                           leads; 429 unless the player is a member (not the leader) and the world's
//                           round is below clanKickBlockRounds
//   "deleteAllInvitations"  GET -> the record without invitations (the invitees' "invitations" lose the
//                           tag); 403 unless the caller leads
// A body of another shape answers 400. Each change sends the control message COMM_VELLMARKCHANGE
// (type 2, the tag as text) to every connected member of the alliance, before and after; a join also
// files COMM_VELLMARKJOIN (type 5, the joiner to -2) into the alliance chat (AllianceChat). Each route
// checks and changes the table in one step. The caller is the player of the bearer token, else the
// default player. Everything may be called from any thread while the server runs.
class ClanRoutes {
public:
    struct Settings {
        int64_t defaultPlayerId = 0;
        // The player of a valid bearer token, else none; empty: tokens are not read.
        std::function<std::optional<int64_t>(std::string_view token)> verifyToken;
        // A player's record as the world has it ("pointsFromLastRound", "units" with "Item2" hexes,
        // "cities" with "p" hexes); none for an unknown player.
        std::function<std::optional<nlohmann::json>(int64_t playerId)> playerRecord;
        std::function<int32_t()> currentRound;  // empty: round 1
        std::function<int64_t()> clock;         // Unix ms; empty: the system clock
        int32_t maxClanMembers = 20;            // leader counted
        int32_t clanKickBlockRounds = 10;
    };

    static constexpr int32_t COMM_VELLMARKCHANGE = AllianceChat::COMM_VELLMARKCHANGE;
    static constexpr int32_t COMM_VELLMARKJOIN = AllianceChat::COMM_VELLMARKJOIN;

    // chat: where the control and join messages go; null sends none.
    ClanRoutes(ClanTable& clans, ChatServer* chat, Settings settings);

    // Serves the routes on `worldServer` for as long as it runs; table and chat server must outlive it.
    void install(TestServer& worldServer) const;

private:
    ClanTable& clans;
    ChatServer* chat;
    Settings settings;
};

}  // namespace testserver
