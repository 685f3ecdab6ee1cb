/*
 * Turns the chat server's flat message history into the replies of three HTTP routes. Each
 * "getChats" or "reportPlayer" request reads a new copy of the history, so nothing is cached here
 * and messages relayed meanwhile show up in the next reply. The handlers keep a plain pointer to
 * the ChatRoutes object, which must therefore outlive their use by the server.
 */
#include "testserver/ChatRoutes.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "testserver/ChatServer.h"
#include "testserver/TestServer.h"

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr int64_t GLOBAL = -1;
constexpr int64_t ALLIANCE = -2;
constexpr int32_t MSG = 0;
constexpr int32_t ALLIANCE_JOIN = 5;

// A missing or non-integer field reads as 0, so a message without "type" counts as MSG.
int64_t number(const json& m, const char* key) {
    const auto it = m.find(key);
    return it != m.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

Reply bad(const char* what) {
    return Reply{400, what, "text/plain; charset=utf-8"};
}

}  // namespace

ChatRoutes::ChatRoutes(ChatServer& chat, Verifier verifier, int64_t defaultPlayerId)
    : chat(chat), verifier(std::move(verifier)), defaultPlayerId(defaultPlayerId) {}

// Sorts each message into at most one chat, keeping history order inside it. The map orders the
// chats by id, so -2 comes before -1 and the players follow.
json ChatRoutes::chatsOf(int64_t player) const {
    const auto mine = chat.allianceOf(player);
    std::map<int64_t, json> chats;
    for (const json& m : chat.history()) {
        const auto type = number(m, "type");
        const int64_t sender = number(m, "sender"), receiver = number(m, "receiver");
        std::optional<int64_t> id;
        if (type == MSG && receiver == GLOBAL) {
            id = GLOBAL;
        } else if ((type == MSG || type == ALLIANCE_JOIN) && receiver == ALLIANCE) {
            // Membership is looked up now, not as it was when the message was sent: a sender who
            // has since left disappears from the chat. Testing mine first keeps two players
            // without an alliance from comparing equal.
            if (mine && chat.allianceOf(sender) == mine) id = ALLIANCE;
        } else if (type == MSG && receiver == player) {
            // A private chat is named after the other side: for player 7, a message from 9 and the
            // answer to 9 both land in chat 9.
            id = sender;
        } else if (type == MSG && sender == player) {
            id = receiver;
        }
        if (!id) continue;
        auto& list = chats[*id];
        if (list.is_null()) list = json::array();
        list.push_back(m);
    }
    json out = json::array();
    for (auto& [id, list] : chats) out.push_back({{"Item1", id}, {"Item2", std::move(list)}});
    return out;
}

void ChatRoutes::install(TestServer& server) const {
    const ChatRoutes* self = this;
    auto caller = [self](const RecordedRequest& r) {
        const std::string token = r.bearerToken().value_or("");
        // A missing token, an empty verifier and a rejected token all lead to the default player
        // instead of an error.
        std::optional<int64_t> id = self->verifier && !token.empty() ? self->verifier(token) : std::nullopt;
        return id.value_or(self->defaultPlayerId);
    };
    server.handle("getChats", [self, caller](const RecordedRequest& r) {
        const int64_t player = caller(r);
        // This must precede chatsOf so that messages added by the callback are in the first reply.
        // Concurrent first requests wait for it, and if it throws, the next request tries again.
        if (self->beforeFirstChats) std::call_once(*self->firstChats, self->beforeFirstChats, player);
        json chats = self->chatsOf(player);
        std::vector<json> entries(chats.begin(), chats.end());
        // Only the chats change places; the messages inside each keep their order.
        std::shuffle(entries.begin(), entries.end(), std::mt19937(std::random_device{}()));
        return Reply{200, json(entries).dump()};
    });
    server.handle("translateMessage", [](const RecordedRequest& r) {
        // With exceptions off, invalid JSON gives a discarded value, which is not an object and so
        // ends in the 400 reply.
        const json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("Item1") || !body["Item1"].is_string())
            return bad("expected {\"Item1\": text}");
        return Reply{200, json{{"result", "[en] " + body["Item1"].get<std::string>()}}.dump()};
    });
    server.handle("reportPlayer", [self](const RecordedRequest& r) {
        const json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("Item1") || !body.contains("Item2") ||
            !body.contains("Item3"))
            return bad("expected {\"Item1\": type, \"Item2\": sender, \"Item3\": timestamp}");
        const int64_t type = number(body, "Item1"), sender = number(body, "Item2"),
                      at = number(body, "Item3");
        for (const json& m : self->chat.history()) {
            if (number(m, "type") != MSG || number(m, "sender") != sender || number(m, "timestamp") != at)
                continue;
            const int64_t receiver = number(m, "receiver");
            // The chat type follows from the receiver: -1 gives 0, -2 gives 1 and any player id
            // gives 2.
            const int64_t kind = receiver == GLOBAL ? 0 : receiver == ALLIANCE ? 1 : 2;
            // On a different kind the search goes on, since the same sender may have another
            // message with this timestamp in another chat.
            if (kind == type) return Reply{200, ""};
        }
        return Reply{429, ""};
    });
}

// Entries are added oldest first because the history keeps the order of the calls. No alliance is
// set here: the two alliance entries show up for `me` only if the chat server has `me` and `ally`
// in the same one.
void ChatRoutes::seed(ChatServer& chat, int64_t me, int64_t ally, int64_t other, int64_t nowMs) {
    auto message = [](int32_t type, int64_t at, int64_t sender, int64_t receiver, const std::string& text) {
        return json{{"type", type},     {"timestamp", at},      {"round", 0},
                    {"sender", sender}, {"receiver", receiver}, {"text", text}};
    };
    const int64_t minute = 60'000;
    chat.addToHistory(message(MSG, nowMs - 50 * minute, other, GLOBAL, "Hello world"));
    chat.addToHistory(message(ALLIANCE_JOIN, nowMs - 40 * minute, ally, ALLIANCE, ""));
    chat.addToHistory(message(MSG, nowMs - 30 * minute, ally, ALLIANCE, "Welcome to the alliance"));
    chat.addToHistory(message(MSG, nowMs - 20 * minute, other, me, "Shall we trade?"));
    chat.addToHistory(message(MSG, nowMs - 10 * minute, me, other, "Later, maybe"));
}

}  // namespace testserver
