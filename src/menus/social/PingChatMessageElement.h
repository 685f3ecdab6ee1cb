#pragma once

#include "menus/social/ChatMessageElement.h"

// A ping row: what stands on the tile and its owner in the colour of his relation to the player; a
// click moves the camera to the tile and closes the chat.
class PingChatMessageElement final : public ChatMessageElement {
public:
    SmartButton* msgButtonToCoordinates = nullptr;

    void setInfo(const ChatMessage& message) override;
    // Camera to the ping's tile, keeping the zoom; the chat closes.
    void goToCoordinates();

    static PingChatMessageElement* build(engine::GameObject& parent);
};
