#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ui/SelectableElement.h"
#include "menus/social/ChatMenu.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The card of one chat in the chat list: its kind symbol, title, preview of the last message and
// unread mark. Owns the chat's messages, oldest first. Main thread.
class ChatSelector final : public SelectableElement {
public:
    using ChatMessage = ChatMenu::ChatMessage;

    // ---- set when the card is built
    engine::GameObject* unreadIndicator = nullptr;
    engine::GameObject* globalSymbol = nullptr;
    engine::GameObject* vellmarkSymbol = nullptr;
    engine::GameObject* playerSymbol = nullptr;
    engine::Image* playerSymbolImage = nullptr;
    SmartText* chatName = nullptr;
    SmartText* lastMsg = nullptr;

    void init(int64_t otherUserId, std::vector<ChatMessage> chatMessages);
    void redisplay();
    void appendNewMessage(const ChatMessage& message);
    // With messages only: the read mark becomes the last message's timestamp.
    void setAsRead();
    bool hasUnreadMessages() const;
    int64_t getOtherUserId() const { return otherUserId; }
    const std::vector<ChatMessage>& getMessages() const { return chatMessages; }

    // The world disk setting that holds a chat's read mark.
    static std::string readMarkKey(int64_t chatId) { return "chat_" + std::to_string(chatId); }

    // A card under parent, inside the list's container.
    static ChatSelector* build(engine::GameObject& parent);

private:
    int64_t otherUserId = 0;
    std::vector<ChatMessage> chatMessages;
};
