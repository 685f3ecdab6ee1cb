#pragma once

#include "menus/social/ChatMessageElement.h"

// A text row: the text or its translation, the translate button and the report option on other
// players' messages.
class TextChatMessageElement final : public ChatMessageElement {
public:
    SmartButton* translateButton = nullptr;
    engine::GameObject* optionsParent = nullptr;
    SmartButton* reportButton = nullptr;  // in optionsParent

    void setInfo(const ChatMessage& message) override;
    void translateText();
    void toggleOptions();
    void reportMessage();

    static TextChatMessageElement* build(engine::GameObject& parent);

private:
    void showText(const std::string& text);
    bool fromOtherPlayer() const;
};
