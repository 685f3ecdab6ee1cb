#pragma once

#include <string>

#include "core/net/ResponsibleBehaviour.h"
#include "menus/social/ChatMenu.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// A row of the open chat: the sender's name and picture and the message time; the kinds add the text
// or the ping. Main thread.
class ChatMessageElement : public ResponsibleBehaviour {
public:
    using ChatMessage = ChatMenu::ChatMessage;

    // strftime forms of the device's short date and short time, in local time. Tests pin them.
    struct Culture {
        std::string shortDate;
        std::string shortTime;
    };
    static inline Culture culture{"%m/%d/%Y", "%H:%M"};

    // ---- set when the row is built
    SmartText* usernameText = nullptr;
    SmartText* timestampText = nullptr;
    SmartText* msgText = nullptr;
    SmartButton* msgPictureButton = nullptr;
    engine::Image* msgPicture = nullptr;

    virtual void setInfo(const ChatMessage& message);
    const ChatMessage& shownMessage() const { return myMsg; }

    // Shows a ready text (translated, outside text escaped) on the label; no language tag stays on it.
    static void setLabel(SmartText* label, const std::string& text);

    // The short date without its last four characters (a four-digit year), a blank, the short time.
    static std::string timeText(int64_t unixMs);

protected:
    // The name, time and picture labels of a row under root.
    static void buildBase(engine::GameObject& root, ChatMessageElement& row);

    ChatMessage myMsg;
};
