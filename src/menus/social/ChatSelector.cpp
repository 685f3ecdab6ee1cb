#include "menus/social/ChatSelector.h"

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "menus/city/MenuText.h"
#include "menus/social/ChatMessageElement.h"
#include "world/model/PlayerManager.h"

namespace {

// The stored read mark; absent or unreadable counts as 0.
int64_t readMark(int64_t chatId) {
    const auto v = SettingsManager::readWorldDiskSetting(ChatSelector::readMarkKey(chatId));
    return v.is_number_integer() ? v.get<int64_t>() : 0;
}

}  // namespace

void ChatSelector::init(int64_t id, std::vector<ChatMessage> messages) {
    otherUserId = id;
    chatMessages = std::move(messages);
    redisplay();
}

void ChatSelector::redisplay() {
    for (auto* symbol : {globalSymbol, vellmarkSymbol, playerSymbol})
        if (symbol) symbol->setActive(false);
    engine::GameObject* shown = playerSymbol;
    std::string title;
    if (otherUserId == ChatMenu::VELLMARK) {
        shown = vellmarkSymbol;
        title = MenuText::get("vellmark");
    } else if (otherUserId == ChatMenu::GLOBAL) {
        shown = globalSymbol;
        title = MenuText::get("global");
    } else {
        const auto player = PlayerManager::tryGetPlayer(otherUserId);
        title = RichTextEscape::escape(player->username);
        const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
        const auto pic = static_cast<size_t>(player->profilepic);
        if (playerSymbolImage && ui && pic < ui->playerProfilePictureSprites.size())
            playerSymbolImage->spriteName = ui->playerProfilePictureSprites[pic];
    }
    if (shown) shown->setActive(true);
    ChatMessageElement::setLabel(chatName, title);

    if (chatMessages.empty()) {
        ChatMessageElement::setLabel(lastMsg, "");
        if (unreadIndicator) unreadIndicator->setActive(false);
        return;
    }
    const ChatMessage& last = chatMessages.back();
    std::string preview;
    if (last.type == static_cast<int32_t>(ChatMenu::ChatMessageType::MSG))
        preview = RichTextEscape::escape(last.text.value_or(""));
    else
        preview = MenuText::get("clanjoinnotification",
                                {RichTextEscape::escape(PlayerManager::tryGetPlayer(last.sender)->username)});
    ChatMessageElement::setLabel(lastMsg, preview);
    if (unreadIndicator) unreadIndicator->setActive(readMark(otherUserId) < last.timestamp);
}

void ChatSelector::appendNewMessage(const ChatMessage& message) {
    chatMessages.push_back(message);
    redisplay();
}

void ChatSelector::setAsRead() {
    if (chatMessages.empty()) return;
    try {
        SettingsManager::writeWorldDiskSetting(readMarkKey(otherUserId), chatMessages.back().timestamp);
    } catch (const std::exception&) {
        // Before a world was entered there is nowhere to keep the mark.
    }
    redisplay();
}

bool ChatSelector::hasUnreadMessages() const {
    return unreadIndicator && unreadIndicator->activeSelf();
}

ChatSelector* ChatSelector::build(engine::GameObject& parent) {
    auto* card = SelectableElement::build<ChatSelector>(parent, "ChatSelector");
    engine::GameObject& root = card->gameObject();
    card->globalSymbol = UiBuild::object(root, "GlobalSymbol");
    card->vellmarkSymbol = UiBuild::object(root, "VellmarkSymbol");
    card->playerSymbol = UiBuild::object(root, "PlayerSymbol");
    card->playerSymbolImage = card->playerSymbol->addComponent<engine::Image>();
    card->chatName = SmartText::build(root, "ChatName", "");
    card->lastMsg = SmartText::build(root, "LastMsg", "");
    card->unreadIndicator = UiBuild::object(root, "Unread");
    card->unreadIndicator->setActive(false);
    UiBuild::listRow(root);
    return card;
}
