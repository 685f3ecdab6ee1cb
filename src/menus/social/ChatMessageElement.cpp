#include "menus/social/ChatMessageElement.h"

#include <ctime>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "menus/social/InGameSocial.h"
#include "menus/social/ProfileMenu.h"
#include "world/model/PlayerManager.h"

void ChatMessageElement::setLabel(SmartText* label, const std::string& text) {
    if (!label) return;
    label->taggedText.reset();
    if (engine::RichText* l = label->label()) l->text = text;
}

std::string ChatMessageElement::timeText(int64_t unixMs) {
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::string date(buf, std::strftime(buf, sizeof buf, culture.shortDate.c_str(), &tm));
    const std::string time(buf, std::strftime(buf, sizeof buf, culture.shortTime.c_str(), &tm));
    date.resize(date.size() > 4 ? date.size() - 4 : 0);
    return date + " " + time;
}

void ChatMessageElement::setInfo(const ChatMessage& message) {
    myMsg = message;
    const auto sender = PlayerManager::tryGetPlayer(message.sender);
    setLabel(usernameText,
             RichTextEscape::escape(sender->username.empty() ? "UnknownPlayer" : sender->username));
    setLabel(timestampText, timeText(message.timestamp));
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    const auto pic = static_cast<size_t>(sender->profilepic);
    if (msgPicture && ui && pic < ui->playerProfilePictureSprites.size())
        msgPicture->spriteName = ui->playerProfilePictureSprites[pic];
    if (msgPictureButton) {
        msgPictureButton->resetOnClickListeners();
        const int64_t id = message.sender;
        msgPictureButton->addOnClickListener([id] {
            if (InGameSocial::S && InGameSocial::S->profileMenu)
                InGameSocial::S->profileMenu->openPlayer(id, true);
        });
    }
}

void ChatMessageElement::buildBase(engine::GameObject& root, ChatMessageElement& row) {
    row.msgPictureButton = SmartButton::build(root, "Picture");
    row.msgPicture = row.msgPictureButton->image();
    row.usernameText = SmartText::build(root, "Username", "");
    row.timestampText = SmartText::build(root, "Timestamp", "");
    row.msgText = SmartText::build(root, "Text", "");
}
