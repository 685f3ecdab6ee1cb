/*
 * Shows chats as selectable cards and the selected chat's messages as rows, on top of a
 * ChatChannel that does the sending and receiving. Network messages pass through messageReceived
 * to the channel, whose events come back here: fileMessage adds one message, applyChats rebuilds
 * the cards from a loaded history. A changed selection runs onChatSelectChange, which redraws
 * rows, title and input. Outgoing text and pings share sendMsg and go to the selected chat.
 * existingChats maps chat ids to the live cards and feeds the unread dot. listenTo must run before
 * init, which hands the channel its client.
 */
#include "menus/social/ChatMenu.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "account/MyTcpClient.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/views/CEO.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/MenuText.h"
#include "menus/social/ChatSelector.h"
#include "menus/social/EventMessage.h"
#include "menus/social/PingChatMessageElement.h"
#include "menus/social/TextChatMessageElement.h"
#include "world/actions/MyRecordController.h"
#include "world/model/PlayerManager.h"

namespace {

using json = nlohmann::json;
using ChatMessage = ChatMenu::ChatMessage;
using Type = ChatMenu::ChatMessageType;

void warn(const std::string& key) {
    if (G::S && G::S->toastManager) G::S->toastManager->postWarningMessage(MenuText::get(key));
}

void playChatOpen() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->chatOpen);
}

// The local date and time of a Unix ms instant, for the ban notice.
std::string localDateTime(int64_t unixMs) {
    // time_t counts seconds, so the milliseconds are cut off: 90500 becomes 90.
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    // localtime_r writes into our own tm, where localtime would use a buffer shared by the whole
    // process.
    localtime_r(&t, &tm);
    char buf[64];
    // strftime returns the length without the terminator, here 16 for a four-digit year, well
    // within the buffer.
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return std::string(buf, n);
}

}  // namespace

// ---- the menu

void ChatMenu::init() {
    existingChats.clear();
    translationCache.clear();
    clanChanged = PlayerManager::myClanUpdatedEvent.subscribe([this] { onMyVellmarkChanged(); });
    // Cached translations belong to the language they were made for, so a change of language
    // empties the cache. It is static, hence the lambda without a capture.
    languageChanged = LanguageStorage::languageChanged.subscribe([] { translationCache.clear(); });
    if (InGameSocial::S && InGameSocial::S->myTcpClient) {
        received = InGameSocial::S->myTcpClient->onMsgReceived.subscribe(
            [this](const json& v) { messageReceived(v); });
        connectionChanged = InGameSocial::S->myTcpClient->onConnectionStateChange.subscribe(
            [this](bool c) { setConnectionState(c); });
    }
    if (channel) channel->tcpClient = InGameSocial::S ? InGameSocial::S->myTcpClient : nullptr;
}

void ChatMenu::listenTo(ChatChannel& source) {
    channel = &source;
    filed = source.messageFiled.subscribe([this](int64_t id, const ChatMessage& m) { fileMessage(id, m); });
    channelState = source.connectionChanged.subscribe([this](bool isConnected) {
        connected = isConnected;
        if (inputField) inputField->interactable = isConnected;
    });
    // Loading a history destroys the cards and with them the selection. The selected id is
    // therefore noted when the history is requested and given to applyChats when it arrives.
    historyRequested = source.historyRequested.subscribe([this] { keepSelected = selectedChatId(); });
    historyLoaded = source.historyLoaded.subscribe([this] { applyChats(channel->history(), keepSelected); });
    // A ban changes the input, the ping button and the notice, which onChatSelectChange sets
    // together; it also redraws the rows.
    banChanged = source.chatBanChanged.subscribe([this] { onChatSelectChange(); });
    forcedLeave = source.forcedLeave.subscribe([](const std::string& key) {
        warn(key);
        if (InGameSocial::S && InGameSocial::S->ceo) InGameSocial::S->ceo->slowSceneLeave("ServerSelectScene", true);
    });
    worldEvent = source.worldEvent.subscribe([](const ChatMessage::Event& evt) {
        if (InGameSocial::S && InGameSocial::S->eventMessage) InGameSocial::S->eventMessage->showEvent(evt.getText());
    });
}

void ChatMenu::onDestroy() {
    // Most of these callbacks hold this, so they are dropped before the base class tears the menu
    // down.
    clanChanged.reset();
    languageChanged.reset();
    received.reset();
    connectionChanged.reset();
    selectionChanged.reset();
    for (auto* s : {&historyRequested, &historyLoaded, &banChanged}) s->reset();
    filed.reset();
    channelState.reset();
    forcedLeave.reset();
    worldEvent.reset();
    OverlayMenu::onDestroy();
}

// Without a single card there is nothing to show. applyChats ends by selecting a chat, which
// leaves at least one card behind.
bool ChatMenu::isAllowedToOpen() {
    return OverlayMenu::isAllowedToOpen() && !existingChats.empty();
}

void ChatMenu::onEnable() {
    OverlayMenu::onEnable();
    // Showing the menu ends tile pinging, whether a ping was sent or the player came back without
    // one.
    isPingingTile = false;
    playChatOpen();
    // Messages that arrived for the selected chat while the menu was closed are still unread; they
    // count as read now that they are on screen. The dot is recomputed after that.
    if (chatSelectionListParent)
        if (auto* card = chatSelectionListParent->getSelected<ChatSelector>()) card->setAsRead();
    updateGlobalNewMessageIndicator();
}

void ChatMenu::onDisable() {
    playChatOpen();
}

void ChatMenu::openChat(int64_t chatId) {
    // Selecting first creates a missing card, so existingChats is not empty when isAllowedToOpen
    // is asked.
    selectChat(chatId);
    open(false);
}

void ChatMenu::selectChat(int64_t chatId) {
    ChatSelector* card = getOrCreateEmptyChatSelector(chatId);
    if (chatSelectionListParent) chatSelectionListParent->selectThis(card);
}

std::optional<int64_t> ChatMenu::selectedChatId() const {
    if (!chatSelectionListParent) return std::nullopt;
    auto* card = chatSelectionListParent->getSelected<ChatSelector>();
    if (!card) return std::nullopt;
    return card->getOtherUserId();
}

void ChatMenu::clearRows() {
    if (!chatMessageParent) return;
    // Detaching a row shortens the child list, so the loop runs from the end: three rows go as 2,
    // 1, 0. Running forwards would skip rows as the rest moved down. Detaching at once also keeps
    // old rows from standing among the new ones.
    for (int i = chatMessageParent->childCount() - 1; i >= 0; --i) {
        engine::GameObject* row = chatMessageParent->child(i);
        row->setActive(false);
        row->setParent(nullptr);
        row->engine().destroy(row);
    }
}

void ChatMenu::onChatSelectChange() {
    clearRows();
    auto* card = chatSelectionListParent ? chatSelectionListParent->getSelected<ChatSelector>() : nullptr;
    if (!card) return;
    const auto& messages = card->getMessages();
    // Draws just the newest messages: if SHOWN_MESSAGES were 50, a chat of 120 would start at
    // index 70. The sizes are compared first because the unsigned subtraction would wrap around
    // for a shorter chat.
    const size_t first = messages.size() > SHOWN_MESSAGES ? messages.size() - SHOWN_MESSAGES : 0;
    for (size_t i = first; i < messages.size(); ++i) spawnMessage(messages[i]);

    const int64_t id = card->getOtherUserId();
    const bool banned = isChatBanned();
    auto setTitle = [this](const std::string& text) { ChatMessageElement::setLabel(openChatName, text); };
    auto showPing = [this](bool on) {
        if (tilePingButton) tilePingButton->gameObject().setActive(on);
    };
    if (id == VELLMARK) {
        setTitle(MenuText::get("vellmark"));
        showPing(true);
    } else if (id == GLOBAL) {
        setTitle(MenuText::get("global"));
        showPing(false);
    } else {
        // Player names are free text, so they are escaped before they reach a label that reads
        // rich text tags.
        setTitle(RichTextEscape::escape(PlayerManager::tryGetPlayer(id)->username));
        showPing(!banned);
    }
    // A chat ban does not cover the VELLMARK chat: sending stays possible there and the notice
    // stays hidden. In the other chats a ban hides the send button, locks the input and shows the
    // end of the ban.
    const bool canSend = id == VELLMARK || !banned;
    if (sendButton) sendButton->gameObject().setActive(canSend);
    if (inputField) inputField->interactable = canSend;
    const bool showBan = id != VELLMARK && banned;
    if (chatBannedParent) chatBannedParent->setActive(showBan);
    if (showBan && chatBannedText) {
        const LocalMe* me = PlayerManager::findMyself();
        ChatMessageElement::setLabel(
            chatBannedText,
            MenuText::get("chat-banned-error", {localDateTime(me ? me->chatBlockedUntil : 0)}));
    }
    card->setAsRead();
    updateGlobalNewMessageIndicator();
}

void ChatMenu::onSendButtonClicked() {
    // Tested before the text, so a player without a connection is warned even when the field is
    // empty.
    if (!connected) {
        warn("warning_internet-connection-slow");
        return;
    }
    if (!inputField || inputField->text().empty()) return;
    // The channel may have fallen without telling anyone yet: then nothing went out, and the text stays.
    if (!sendMsg(inputField->text(), std::nullopt)) {
        warn("warning_internet-connection-slow");
        return;
    }
    inputField->setText("");
}

void ChatMenu::startTilePinging() {
    // The selection is left alone, because sendTilePing addresses the ping to the chat that was
    // open here.
    isPingingTile = true;
    close();
}

void ChatMenu::sendTilePing(Int2D tile) {
    ChatMessage::Ping ping;
    ping.pos = tile;
    // A ping the channel did not take is lost: the player hears of it as of a text that could not go.
    if (!sendMsg("Ping", ping)) warn("warning_internet-connection-slow");
    // The menu comes back whether or not the ping went out, and onEnable then clears
    // isPingingTile.
    open(false);
}

bool ChatMenu::sendMsg(const std::optional<std::string>& text, const std::optional<ChatMessage::Ping>& ping) {
    // With no card selected the message goes to the global chat. False means that there is no
    // channel or that it did not take the message.
    return channel && channel->sendMsg(text, ping, selectedChatId().value_or(GLOBAL));
}

void ChatMenu::messageReceived(const json& value) {
    if (channel) channel->messageReceived(value);
}

void ChatMenu::fileMessage(int64_t chatId, const ChatMessage& message) {
    ChatSelector* card = getOrCreateEmptyChatSelector(chatId);
    card->appendNewMessage(message);
    // The chat with the newest message moves to the top of the list.
    card->gameObject().setSiblingIndex(0);
    if (selectedChatId() == chatId) {
        // The row is added even while the menu is closed, but the card then stays unread, so the
        // HUD dot lights up until onEnable marks it read.
        if (isOpen()) card->setAsRead();
        spawnMessage(message);
    }
    updateGlobalNewMessageIndicator();
}

void ChatMenu::setConnectionState(bool isConnected) {
    if (channel) channel->setConnectionState(isConnected);
}

void ChatMenu::onMyVellmarkChanged() {
    const LocalMe* me = PlayerManager::findMyself();
    // Nothing to clean up while the player still belongs to a clan. A missing local player is
    // treated like one without a clan.
    if (me && me->clan) return;
    // Global first: the reload keeps the chat selected when it asks, and the answer may still list
    // the alliance chat.
    if (selectedChatId() == VELLMARK) selectChat(GLOBAL);
    redisplayChatSelectionCards();
}

void ChatMenu::redisplayChatSelectionCards() {
    if (channel) channel->reloadHistory();
}

void ChatMenu::applyChats(Chats chats, std::optional<int64_t> keepSelected) {
    for (auto& [id, card] : existingChats) {
        card->gameObject().setActive(false);
        card->gameObject().setParent(nullptr);
        card->gameObject().engine().destroy(&card->gameObject());
    }
    existingChats.clear();
    // The selected card is among those just given up, so the frame must forget it before a new one
    // is chosen.
    if (chatSelectionListParent) chatSelectionListParent->unselectAll();
    // Cards are created in this order, so sorting decides their place in the list. The stable sort
    // leaves chats of equal rank in the order they arrived in.
    std::stable_sort(chats.begin(), chats.end(),
                     [](const auto& a, const auto& b) { return ChatRankingComparer{}(a.second, b.second); });
    // Blocked chats get no card. If an id occurs twice, the entry that sorted first wins and the
    // later one is dropped, which keeps one card per id.
    for (auto& [id, messages] : chats)
        if (!ChatChannel::isBlocked(id) && !existingChats.count(id))
            createChatSelector(id, std::move(messages));
    // A kept chat that is absent from the new history falls back to GLOBAL, for which selectChat
    // creates an empty card if needed.
    selectChat(keepSelected && existingChats.count(*keepSelected) ? *keepSelected : GLOBAL);
    updateGlobalNewMessageIndicator();
}

bool ChatMenu::isChatBanned() const {
    return channel && channel->isChatBanned();
}

void ChatMenu::updateGlobalNewMessageIndicator() {
    // Null until ChatHudButton::build hands over its dot. The dot is lit while at least one card
    // has unread messages.
    if (!globalUnreadMessagesIndicator) return;
    bool any = false;
    for (const auto& [id, card] : existingChats) any = any || card->hasUnreadMessages();
    globalUnreadMessagesIndicator->setActive(any);
}

void ChatMenu::spawnMessage(const ChatMessage& message) {
    if (!chatMessageParent) return;
    // The type arrives as a plain integer, hence the casts. A message of a type not handled here
    // gets no row.
    if (message.type == static_cast<int32_t>(Type::MSG)) {
        if (message.ping)
            PingChatMessageElement::build(*chatMessageParent)->setInfo(message);
        else
            TextChatMessageElement::build(*chatMessageParent)->setInfo(message);
    } else if (message.type == static_cast<int32_t>(Type::COMM_VELLMARKJOIN)) {
        engine::GameObject* row = UiBuild::object(*chatMessageParent, "JoinRow");
        UiBuild::object(*row, "Background");
        UiBuild::object(*row, "Icon")->addComponent<engine::Image>();
        ChatMessageElement::setLabel(
            SmartText::build(*row, "Text", ""),
            MenuText::get("clanjoinnotification",
                          {RichTextEscape::escape(PlayerManager::tryGetPlayer(message.sender)->username)}));
    }
}

ChatSelector* ChatMenu::createChatSelector(int64_t chatId, std::vector<ChatMessage> messages) {
    engine::GameObject& list = chatSelectionListParent ? chatSelectionListParent->gameObject() : gameObject();
    ChatSelector* card = ChatSelector::build(list);
    // Callers look in existingChats first: a second card for the same id would replace the first
    // in the map while its object stayed in the list.
    card->init(chatId, std::move(messages));
    existingChats[chatId] = card;
    return card;
}

ChatSelector* ChatMenu::getOrCreateEmptyChatSelector(int64_t chatId) {
    if (auto it = existingChats.find(chatId); it != existingChats.end()) return it->second;
    return createChatSelector(chatId, {});
}

ChatMenu* ChatMenu::build(engine::GameObject& parent) {
    engine::GameObject* root = UiBuild::object(parent, "ChatMenu");
    auto* m = root->addComponent<ChatMenu>();
    // The channel sits on the same object as the menu, so both share one lifetime.
    m->listenTo(*root->addComponent<ChatChannel>());
    engine::GameObject* list = UiBuild::object(*root, "ChatList");
    m->chatSelectionListParent = SelectableElementFrame::build(*list);
    m->selectionChanged =
        m->chatSelectionListParent->onSelectionChange.subscribe([m] { m->onChatSelectChange(); });
    m->chatMessageParent = UiBuild::object(*root, "Messages");
    m->openChatName = SmartText::build(*root, "OpenChatName", "");
    m->tilePingButton = SmartButton::build(*root, "TilePing");
    m->tilePingButton->addOnClickListener([m] { m->startTilePinging(); });
    m->inputField = UiBuild::object(*root, "Input")->addComponent<engine::InputField>();
    m->sendButton = SmartButton::build(*root, "Send");
    m->sendButton->addOnClickListener([m] { m->onSendButtonClicked(); });
    m->chatBannedParent = UiBuild::object(*root, "ChatBanned");
    m->chatBannedText = SmartText::build(*m->chatBannedParent, "Text", "");
    m->chatBannedParent->setActive(false);
    // Closed once the widgets are in place; the frame added next gets the close action.
    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-chat§", [m] { m->close(); });
    return m;
}
