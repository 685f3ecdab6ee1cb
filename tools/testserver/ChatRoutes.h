#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace testserver {

class ChatServer;
class TestServer;

// The world server's chat routes, answered from the chat server's history:
//   "getChats" (GET): the caller's chats, [{"Item1": chat id, "Item2": [message, ...]}, ...] in a
//       shuffled order: -1 every global message, -2 the alliance messages and joins of the caller's
//       alliance, the other player's id for each private conversation.
//   "translateMessage" {"Item1": text}: {"result": "[en] " + text}.
//   "reportPlayer" {"Item1": report type, "Item2": sender, "Item3": timestamp}: 200 when the history
//       holds a message of that sender, timestamp and chat type (0 global, 1 alliance, 2 private),
//       else 429.
// The caller is the player of the bearer token, else the default player.
class ChatRoutes {
public:
    using Verifier = std::function<std::optional<int64_t>(std::string_view token)>;

    ChatRoutes(ChatServer& chat, Verifier verifier, int64_t defaultPlayerId);
    void install(TestServer& worldServer) const;

    // Runs once, with the caller's id, before the first "getChats" is answered (the default run seeds
    // the history of whoever signs in).
    std::function<void(int64_t caller)> beforeFirstChats;

    // The caller's chats as "getChats" gives them, before the shuffle.
    nlohmann::json chatsOf(int64_t player) const;

    // A few messages to start from: a global one from `other`, one of `ally` and a join in the
    // alliance chat, and a private conversation between `me` and `other`, all before nowMs.
    static void seed(ChatServer& chat, int64_t me, int64_t ally, int64_t other, int64_t nowMs);

private:
    ChatServer& chat;
    Verifier verifier;
    int64_t defaultPlayerId;
    std::shared_ptr<std::once_flag> firstChats = std::make_shared<std::once_flag>();
};

}  // namespace testserver
