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
#include "world/actions/ChatChannel.h"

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

// The in-game chat's screen: one card per conversation (the world's global chat, the own alliance's
// chat and one per other player), drawn from its ChatChannel's history and from every message the
// channel files; the channel carries out the server's control messages, and the menu shows what they
// ask of a screen (the warning before leaving the world, the event banner, the ban notice). Taps go
// to the channel as texts and map pings. One per in-game scene (IG::chatMenu), built with its channel.
// Main thread.
class ChatMenu final : public OverlayMenu {
public:
    static constexpr int64_t GLOBAL = ChatChannel::GLOBAL;
    static constexpr int64_t VELLMARK = ChatChannel::VELLMARK;
    // The open chat shows this many of its newest messages.
    static constexpr size_t SHOWN_MESSAGES = 30;

    // The channel's record and history, as the chat's screens name them.
    using ChatMessageType = ChatChannel::ChatMessageType;
    using ChatMessage = ChatChannel::ChatMessage;
    using Chats = ChatChannel::Chats;
    using ChatRankingComparer = ChatChannel::ChatRankingComparer;
    static std::optional<Chats> readChats(const nlohmann::json& j, const std::vector<int64_t>& blocked) {
        return ChatChannel::readChats(j, blocked);
    }

    // Source text -> translation, shared by every text row; emptied at each init and language change.
    static inline std::map<std::string, std::string> translationCache;

    bool isPingingTile = false;  // between the ping button and the next opening
    std::map<int64_t, ChatSelector*> existingChats;
    bool connected = false;

    // ---- set when the scene is built
    ChatChannel* channel = nullptr;  // what the menu draws; built with it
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

    // Draws the channel: its filed messages, history and state, and what it announces.
    void listenTo(ChatChannel& source);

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
    // The channel's events.
    engine::Event<int64_t, const ChatMessage&>::Subscription filed;
    engine::Event<bool>::Subscription channelState;
    engine::Event<>::Subscription historyRequested, historyLoaded, banChanged;
    engine::Event<const std::string&>::Subscription forcedLeave;
    engine::Event<const ChatMessage::Event&>::Subscription worldEvent;
    std::optional<int64_t> keepSelected;  // the chat selected when the last history load was sent
};
