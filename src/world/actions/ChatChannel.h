#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

class MyTcpClient;

// The in-game chat channel below its screen: it reads what the channel brings, files each chat message
// under its chat, carries out the server's control messages (re-fetch a player or an alliance, duplicate
// login, server shutdown, chat ban, world event) and keeps the history of the world's chats, loaded from
// "getChats" at every (re)connection. It sends the player's texts and pings. The chat menu draws it and
// forwards taps; what only a screen can do (a toast, leaving the scene, a banner) it announces through
// its events. One per chat menu; main thread, only the history answer is read on the pool thread that
// received it.
class ChatChannel final : public ResponsibleBehaviour {
public:
    static constexpr int64_t GLOBAL = -1;
    static constexpr int64_t VELLMARK = -2;

    enum class ChatMessageType : int32_t {
        MSG = 0,
        COMM_PLAYERCHANGE = 1,
        COMM_VELLMARKCHANGE = 2,
        COMM_DUPLICATELOGIN = 3,
        COMM_SERVERSHUTDOWN = 4,
        COMM_VELLMARKJOIN = 5,
        COMM_CHATBAN = 6,
        EVENT = 7
    };

    // The one record of the chat channel, both ways, and of the history. Wire form: an object whose
    // members are the field names, in this order, null members left out.
    struct ChatMessage {
        struct Ping {
            Int2D pos;               // as "x-y"
            int64_t playerId = 0;    // owner of what stands on the tile; -2: nothing to name
            int32_t entityType = 0;  // PlayerEntityType
            int32_t entityLevel = 0;
            bool operator==(const Ping&) const = default;
        };
        struct Event {
            enum class EventType : int32_t {
                AGE2_REACHED = 0,
                AGE3_REACHED = 1,
                VELLMARK_FOUND = 2,
                VELLMARK_JOINED = 3,
                EPIC_CHEST_FOUND = 4,
                LEGENDARY_CHEST_FOUND = 5,
                EPIC_ITEM_FORGED = 6,
                LEGENDARY_ITEM_FORGED = 7,
                CITY_CONQUERED = 8,
                CITY_FOUND = 9,
                PLAYER_DEFEATED = 10
            };
            EventType type = EventType::AGE2_REACHED;
            nlohmann::json parameters = nlohmann::json::array();  // plain values only

            // "chatevent-" + the type's name, formatted with the parameters (escaped).
            std::string getText() const;
            static const char* typeName(EventType type);  // null for a value without a member
            bool operator==(const Event&) const = default;
        };

        int32_t type = 0;  // ChatMessageType; other values are kept and ignored
        int64_t timestamp = 0;
        int32_t round = 0;
        int64_t sender = 0;
        int64_t receiver = 0;
        std::optional<std::string> text;
        std::optional<Ping> ping;
        std::optional<Event> evt;

        // The record, or nothing with the reason in *error when the value is no such object.
        static std::optional<ChatMessage> fromJson(const nlohmann::json& j, std::string* error = nullptr);
        // Compact JSON in member order, nulls left out.
        std::string toJson() const;
        bool operator==(const ChatMessage&) const = default;
    };
    using Chats = std::vector<std::pair<int64_t, std::vector<ChatMessage>>>;

    // Any thread. Reads a "getChats" answer: a list of {"Item1": chat id, "Item2": [message, ...]};
    // nothing when the value is not such a list. A message that does not read is reported with its
    // JSON text, cut to what a report carries, and left out; messages of blocked senders are left out.
    static std::optional<Chats> readChats(const nlohmann::json& j, const std::vector<int64_t>& blocked);

    // Chats with messages first, the newest last message first.
    struct ChatRankingComparer {
        bool operator()(const std::vector<ChatMessage>& a, const std::vector<ChatMessage>& b) const;
    };

    // ---- events, raised on the main thread
    engine::Event<int64_t, const ChatMessage&> messageFiled;  // chat id, the message appended there
    engine::Event<bool> connectionChanged;                    // the state just stored
    engine::Event<> historyRequested;                         // a history load was sent
    engine::Event<> historyLoaded;                            // history() was replaced
    engine::Event<> chatBanChanged;                           // my chat ban end was set
    engine::Event<const std::string&> forcedLeave;  // language key of the warning; the world must be left
    engine::Event<const ChatMessage::Event&> worldEvent;

    // The channel to send on; set when the scene is built (none: nothing can be sent).
    MyTcpClient* tcpClient = nullptr;

    // A line of the channel; one that is no message is reported and skipped.
    void messageReceived(const nlohmann::json& value);
    // Stores the state; a connection coming up reloads the whole history.
    void setConnectionState(bool isConnected);
    bool isConnected() const { return connected; }
    // Sends "getChats"; an answer as expected replaces the history, any other leaves it.
    void reloadHistory();
    // The chats in ranking order as loaded, each chat a filed message went to moved to the front.
    const Chats& history() const { return chats; }
    // One MSG from me to the chat; true when the channel took it.
    bool sendMsg(const std::optional<std::string>& text, const std::optional<ChatMessage::Ping>& ping,
                 int64_t receiver);
    // Now is before my chat ban's end.
    bool isChatBanned() const;
    // The player is on my block list (nobody is before my account record is in).
    static bool isBlocked(int64_t playerId);

private:
    void fileMessage(int64_t chatId, const ChatMessage& message);

    bool connected = false;
    Chats chats;
};
