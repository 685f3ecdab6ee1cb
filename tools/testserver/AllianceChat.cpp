/*
 * Works out who must hear of a change to an alliance and hands the finished control message to the
 * chat server for each of them. The people come from the table at the moment of the call, so the
 * table must already hold the change; those who have just left reach tellChange only through its
 * before set.
 */
#include "testserver/AllianceChat.h"

#include <chrono>
#include <utility>

#include "testserver/ChatServer.h"
#include "testserver/ClanTable.h"

namespace testserver {

using json = nlohmann::json;

AllianceChat::AllianceChat(ChatServer* chat, std::function<int64_t()> clock, std::function<int32_t()> round)
    : chat(chat), clock(std::move(clock)), round(std::move(round)) {}

std::set<int64_t> AllianceChat::peopleOf(const std::optional<json>& record) {
    std::set<int64_t> out;
    if (!record || !record->is_object()) return out;
    // A missing, non-integer or negative leader counts as no leader; a leader also listed under
    // players is kept once by the set.
    if (const auto it = record->find("leader");
        it != record->end() && it->is_number_integer() && it->get<int64_t>() >= 0)
        out.insert(it->get<int64_t>());
    if (const auto it = record->find("players"); it != record->end() && it->is_array())
        for (const auto& p : *it)
            if (p.is_number_integer()) out.insert(p.get<int64_t>());
    return out;
}

json AllianceChat::message(int32_t type, int64_t sender) const {
    const int64_t now = clock ? clock()
                              : static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::system_clock::now().time_since_epoch())
                                                         .count());
    // The receiver is -2 for both kinds of message; the callers add what else they need, such as
    // the text.
    return {{"type", type},
            {"timestamp", now},
            {"round", round ? round() : 1},
            {"sender", sender},
            {"receiver", -2}};
}

void AllianceChat::tellChange(const ClanTable& clans, const std::string& tag,
                              const std::set<int64_t>& before) const {
    if (!chat) return;
    std::set<int64_t> people = before;
    const auto after = peopleOf(clans.find(tag));
    // The union of both sets sends the message once to someone who was a member before and still
    // is.
    people.insert(after.begin(), after.end());
    json change = message(COMM_VELLMARKCHANGE, -1);
    change["text"] = tag;
    for (int64_t p : people) chat->sendTo(p, change);
}

void AllianceChat::tellJoin(const ClanTable& clans, const std::string& tag, int64_t joiner) const {
    if (!chat) return;
    const json join = message(COMM_VELLMARKJOIN, joiner);
    // The join is filed once, then sent to each person, the joiner included if the table already
    // lists them.
    chat->addToHistory(join);
    for (int64_t p : peopleOf(clans.find(tag))) chat->sendTo(p, join);
}

}  // namespace testserver
