#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"

class ChatSelector;
class SelectableElementFrame;
class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class InputField;
}  // namespace engine

// What a chat report is about; the first item of "reportPlayer".
enum class ReportType : int32_t {
    GLOBALCHAT = 0,
    VELLMARKCHAT = 1,
    PRIVATECHAT = 2,
    PLAYERNAME = 3,
    CITYNAME = 4,
    BOOSTING = 5
};

// The in-game chat: one card per conversation (the world's global chat, the own alliance's chat and
// one per other player), filled from the world server's history at every (re)connection of the chat
// channel and by every message the channel brings; it carries out the server's control messages and
// sends the player's texts and map pings. One per in-game scene (IG::chatMenu). Main thread; only the
// history answer is read on the pool thread that received it.
class ChatMenu final : public OverlayMenu {
public:
    static constexpr int64_t GLOBAL = -1;
    static constexpr int64_t VELLMARK = -2;
    // The open chat shows this many of its newest messages.
    static constexpr size_t SHOWN_MESSAGES = 30;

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

    // Source text -> translation, shared by every text row; emptied at each init and language change.
    static inline std::map<std::string, std::string> translationCache;

    bool isPingingTile = false;  // between the ping button and the next opening
    std::map<int64_t, ChatSelector*> existingChats;
    bool connected = false;

    // ---- set when the scene is built
    SelectableElementFrame* chatSelectionListParent = nullptr;
    engine::GameObject* chatMessageParent = nullptr;
    SmartText* openChatName = nullptr;
    SmartButton* tilePingButton = nullptr;
    engine::InputField* inputField = nullptr;
    SmartButton* sendButton = nullptr;
    engine::GameObject* chatBannedParent = nullptr;
    SmartText* chatBannedText = nullptr;
    engine::GameObject* globalUnreadMessagesIndicator = nullptr;  // on the HUD's chat button

    // One-time set-up at the scene start, before any chat traffic.
    void init();
    bool isAllowedToOpen() override;
    void openChat(int64_t chatId);
    void selectChat(int64_t chatId);
    void onChatSelectChange();
    void onSendButtonClicked();
    void startTilePinging();
    // Sends the ping to the selected chat and reopens the menu; a ping the channel refused warns.
    void sendTilePing(Int2D tile);
    // True when the channel took the message (queued for the connection).
    bool sendMsg(const std::optional<std::string>& text, const std::optional<ChatMessage::Ping>& ping);
    // A line of the channel; one that is no message is reported and skipped.
    void messageReceived(const nlohmann::json& value);
    void setConnectionState(bool isConnected);
    void onMyVellmarkChanged();
    void redisplayChatSelectionCards();
    bool isChatBanned() const;
    void updateGlobalNewMessageIndicator();
    void spawnMessage(const ChatMessage& message);
    ChatSelector* createChatSelector(int64_t chatId, std::vector<ChatMessage> messages);
    ChatSelector* getOrCreateEmptyChatSelector(int64_t chatId);
    // Replaces every card by the chats of a history answer, in ranking order, and selects the kept
    // chat when it still has a card, else the global chat (created when missing).
    void applyChats(Chats chats, std::optional<int64_t> keepSelected);
    // The chat id of the selected card; none without selection.
    std::optional<int64_t> selectedChatId() const;

    // The menu with its list, message area, title, input, buttons and ban notice under parent, closed.
    static ChatMenu* build(engine::GameObject& parent);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void fileMessage(int64_t chatId, const ChatMessage& message);
    void clearRows();

    engine::Event<>::Subscription clanChanged, languageChanged, selectionChanged;
    engine::Event<const nlohmann::json&>::Subscription received;
    engine::Event<bool>::Subscription connectionChanged;
};
