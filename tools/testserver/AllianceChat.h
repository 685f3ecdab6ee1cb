#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace testserver {

class ChatServer;
class ClanTable;

// The chat side of a change to an alliance, as the world server's membership and invitation routes
// send it: the control message COMM_VELLMARKCHANGE (type 2, the tag as text) to every connected
// member before and after the change, and for a join COMM_VELLMARKJOIN (type 5, the joiner as sender,
// to -2) filed into the alliance chat. Call it inside the route's locked step of the table, so the
// people it reaches are those the change left. Copyable; any thread.
class AllianceChat {
public:
    static constexpr int32_t COMM_VELLMARKCHANGE = 2;
    static constexpr int32_t COMM_VELLMARKJOIN = 5;

    // chat: null sends nothing. clock: Unix ms, empty the system clock; round: empty round 1.
    AllianceChat(ChatServer* chat, std::function<int64_t()> clock, std::function<int32_t()> round);

    // The leader (when there is one) and the members of an alliance record.
    static std::set<int64_t> peopleOf(const std::optional<nlohmann::json>& record);

    // The change message to `before` and to the alliance's people as the table has them now.
    void tellChange(const ClanTable& clans, const std::string& tag, const std::set<int64_t>& before) const;
    // The join message, into the history and to the alliance's people.
    void tellJoin(const ClanTable& clans, const std::string& tag, int64_t joiner) const;

private:
    nlohmann::json message(int32_t type, int64_t sender) const;

    ChatServer* chat;
    std::function<int64_t()> clock;
    std::function<int32_t()> round;
};

}  // namespace testserver
