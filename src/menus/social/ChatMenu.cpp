#include "menus/social/ChatMenu.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "account/GlobalMeManager.h"
#include "account/MyTcpClient.h"
#include "core/app/G.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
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
#include "map/views/IG.h"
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

constexpr const char* ERROR_PREFIX = "ERROR PARSING CHAT MESSAGE: ";

// Any thread. The value as far as a report carries it: a value from outside may be huge or nested
// deeper than any stack, so it is never written out whole.
void reportBadMessage(const json& j) {
    MyTaskManager::reportException(std::runtime_error(
        ERROR_PREFIX + jsonread::reportText(j, ResponsibleBehaviour::MAX_REPORTED_BODY_BYTES)));
}

std::vector<int64_t> blockedPlayers() {
    if (!G::S || !G::S->globalMeManager || !G::S->globalMeManager->getGlobalMe()) return {};
    return G::S->globalMeManager->getGlobalMe()->blockedPlayers;
}

bool contains(const std::vector<int64_t>& ids, int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void warn(const std::string& key) {
    if (G::S && G::S->toastManager) G::S->toastManager->postWarningMessage(MenuText::get(key));
}

void playChatOpen() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->chatOpen);
}

// The local date and time of a Unix ms instant, for the ban notice.
std::string localDateTime(int64_t unixMs) {
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return std::string(buf, n);
}

}  // namespace

// ---- the record

const char* ChatMessage::Event::typeName(EventType type) {
    static constexpr const char* names[] = {
        "AGE2_REACHED",     "AGE3_REACHED",          "VELLMARK_FOUND",
        "VELLMARK_JOINED",  "EPIC_CHEST_FOUND",      "LEGENDARY_CHEST_FOUND",
        "EPIC_ITEM_FORGED", "LEGENDARY_ITEM_FORGED", "CITY_CONQUERED",
        "CITY_FOUND",       "PLAYER_DEFEATED"};
    const auto i = static_cast<int32_t>(type);
    return i >= 0 && i < static_cast<int32_t>(std::size(names)) ? names[i] : nullptr;
}

std::string ChatMessage::Event::getText() const {
    const char* name = typeName(type);
    if (!name) return "";
    std::vector<LanguageStorage::Arg> args;
    for (const auto& p : parameters) {
        if (p.is_string())
            args.emplace_back(RichTextEscape::escape(p.get<std::string>()));
        else
            args.emplace_back(RichTextEscape::escape(p.dump()));
    }
    return MenuText::get(std::string("chatevent-") + name, args);
}

// {"type": n, "timestamp": ms, "round": n, "sender": id, "receiver": id, "text": s,
//  "ping": {"pos": "x-y", "playerId": id, "entityType": n, "entityLevel": n},
//  "evt": {"type": n, "parameters": [plain values]}}; every member optional, null as absent.
std::optional<ChatMessage> ChatMessage::fromJson(const json& j, std::string* error) {
    using namespace jsonread;
    try {
        const Path root;
        const json& o = requireObject(j, root);
        ChatMessage m;
        field(o, "type", m.type, root);
        field(o, "timestamp", m.timestamp, root);
        field(o, "round", m.round, root);
        field(o, "sender", m.sender, root);
        field(o, "receiver", m.receiver, root);
        field(o, "text", m.text, root);
        if (auto it = o.find("ping"); it != o.end() && !it->is_null()) {
            const Path p{&root, "ping"};
            const json& po = requireObject(*it, p);
            Ping ping;
            std::string pos;
            required(po, "pos", pos, p);
            const auto tile = Int2D::tryParse(pos);
            if (!tile || tile->toText() != pos) fail(Path{&p, "pos"}, "expected a tile as x-y");
            ping.pos = *tile;
            field(po, "playerId", ping.playerId, p);
            field(po, "entityType", ping.entityType, p);
            field(po, "entityLevel", ping.entityLevel, p);
            m.ping = ping;
        }
        if (auto it = o.find("evt"); it != o.end() && !it->is_null()) {
            const Path p{&root, "evt"};
            const json& eo = requireObject(*it, p);
            Event evt;
            int32_t type = 0;
            field(eo, "type", type, p);
            evt.type = static_cast<Event::EventType>(type);
            if (auto pit = eo.find("parameters"); pit != eo.end() && !pit->is_null()) {
                const Path pp{&p, "parameters"};
                const json& list = requireArray(*pit, pp);
                for (const auto& v : list)
                    if (v.is_structured()) fail(pp, "expected plain values");
                evt.parameters = list;
            }
            m.evt = evt;
        }
        return m;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::string ChatMessage::toJson() const {
    nlohmann::ordered_json o;
    o["type"] = type;
    o["timestamp"] = timestamp;
    o["round"] = round;
    o["sender"] = sender;
    o["receiver"] = receiver;
    if (text) o["text"] = *text;
    if (ping)
        o["ping"] = {{"pos", ping->pos.toText()},
                     {"playerId", ping->playerId},
                     {"entityType", ping->entityType},
                     {"entityLevel", ping->entityLevel}};
    if (evt) {
        nlohmann::ordered_json e;
        e["type"] = static_cast<int32_t>(evt->type);
        e["parameters"] = nlohmann::ordered_json::parse(evt->parameters.dump());
        o["evt"] = e;
    }
    return o.dump();
}

std::optional<ChatMenu::Chats> ChatMenu::readChats(const json& j, const std::vector<int64_t>& blocked) {
    if (!j.is_array()) return std::nullopt;
    for (const auto& entry : j) {
        if (!entry.is_object() || !entry.contains("Item1") || !entry.contains("Item2")) return std::nullopt;
        if (!entry["Item1"].is_number_integer() || !entry["Item2"].is_array()) return std::nullopt;
    }
    Chats chats;
    for (const auto& entry : j) {
        std::vector<ChatMessage> messages;
        for (const auto& raw : entry["Item2"]) {
            auto m = ChatMessage::fromJson(raw);
            if (!m) {
                reportBadMessage(raw);
                continue;
            }
            if (contains(blocked, m->sender)) continue;
            messages.push_back(std::move(*m));
        }
        chats.emplace_back(entry["Item1"].get<int64_t>(), std::move(messages));
    }
    return chats;
}

bool ChatMenu::ChatRankingComparer::operator()(const std::vector<ChatMessage>& a,
                                               const std::vector<ChatMessage>& b) const {
    if (a.empty() || b.empty()) return !a.empty() && b.empty();
    return a.back().timestamp > b.back().timestamp;
}

// ---- the menu

void ChatMenu::init() {
    existingChats.clear();
    translationCache.clear();
    clanChanged = PlayerManager::myClanUpdatedEvent.subscribe([this] { onMyVellmarkChanged(); });
    languageChanged = LanguageStorage::languageChanged.subscribe([] { translationCache.clear(); });
    if (IG::S && IG::S->myTcpClient) {
        received = IG::S->myTcpClient->onMsgReceived.subscribe([this](const json& v) { messageReceived(v); });
        connectionChanged =
            IG::S->myTcpClient->onConnectionStateChange.subscribe([this](bool c) { setConnectionState(c); });
    }
}

void ChatMenu::onDestroy() {
    clanChanged.reset();
    languageChanged.reset();
    received.reset();
    connectionChanged.reset();
    selectionChanged.reset();
    OverlayMenu::onDestroy();
}

bool ChatMenu::isAllowedToOpen() {
    return OverlayMenu::isAllowedToOpen() && !existingChats.empty();
}

void ChatMenu::onEnable() {
    OverlayMenu::onEnable();
    isPingingTile = false;
    playChatOpen();
    if (chatSelectionListParent)
        if (auto* card = chatSelectionListParent->getSelected<ChatSelector>()) card->setAsRead();
    updateGlobalNewMessageIndicator();
}

void ChatMenu::onDisable() {
    playChatOpen();
}

void ChatMenu::openChat(int64_t chatId) {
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
        setTitle(RichTextEscape::escape(PlayerManager::tryGetPlayer(id)->username));
        showPing(!banned);
    }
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
    isPingingTile = true;
    close();
}

void ChatMenu::sendTilePing(Int2D tile) {
    ChatMessage::Ping ping;
    ping.pos = tile;
    // A ping the channel did not take is lost: the player hears of it as of a text that could not go.
    if (!sendMsg("Ping", ping)) warn("warning_internet-connection-slow");
    open(false);
}

bool ChatMenu::sendMsg(const std::optional<std::string>& text, const std::optional<ChatMessage::Ping>& ping) {
    ChatMessage m;
    m.type = static_cast<int32_t>(Type::MSG);
    m.text = text;
    m.ping = ping;
    m.sender = PlayerManager::myPlayerId();
    m.receiver = selectedChatId().value_or(GLOBAL);
    return IG::S && IG::S->myTcpClient && IG::S->myTcpClient->sendMessage(m.toJson());
}

void ChatMenu::messageReceived(const json& value) {
    const auto read = ChatMessage::fromJson(value);
    if (!read) {
        reportBadMessage(value);
        return;
    }
    const ChatMessage& m = *read;
    switch (static_cast<Type>(m.type)) {
        case Type::MSG: {
            if (contains(blockedPlayers(), m.sender)) return;
            int64_t chat = m.sender;
            if (m.receiver == GLOBAL || m.receiver == VELLMARK || m.sender == PlayerManager::myPlayerId())
                chat = m.receiver;
            fileMessage(chat, m);
            return;
        }
        case Type::COMM_PLAYERCHANGE:
            PlayerManager::reFetchPlayer(m.sender);
            return;
        case Type::COMM_VELLMARKCHANGE:
            if (m.text) PlayerManager::reFetchClan(*m.text);
            return;
        case Type::COMM_DUPLICATELOGIN:
        case Type::COMM_SERVERSHUTDOWN:
            warn(m.type == static_cast<int32_t>(Type::COMM_DUPLICATELOGIN) ? "duplicateloginerror"
                                                                           : "servermaintenanceserror");
            if (IG::S && IG::S->ceo) IG::S->ceo->slowSceneLeave("ServerSelectScene", true);
            return;
        case Type::COMM_VELLMARKJOIN:
            fileMessage(VELLMARK, m);
            return;
        case Type::COMM_CHATBAN: {
            int64_t until = 0;
            const std::string& t = m.text.value_or("");
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), until);
            if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
                reportBadMessage(value);
                return;
            }
            MyRecordController::setChatBlockedUntil(until);
            onChatSelectChange();
            return;
        }
        case Type::EVENT:
            if (m.evt && IG::S && IG::S->eventMessage) IG::S->eventMessage->showEvent(m.evt->getText());
            return;
    }
}

void ChatMenu::fileMessage(int64_t chatId, const ChatMessage& message) {
    if (!message.text && !message.ping) return;
    ChatSelector* card = getOrCreateEmptyChatSelector(chatId);
    card->appendNewMessage(message);
    card->gameObject().setSiblingIndex(0);
    if (selectedChatId() == chatId) {
        if (isOpen()) card->setAsRead();
        spawnMessage(message);
    }
    updateGlobalNewMessageIndicator();
}

void ChatMenu::setConnectionState(bool isConnected) {
    connected = isConnected;
    if (inputField) inputField->interactable = isConnected;
    if (isConnected) redisplayChatSelectionCards();
}

void ChatMenu::onMyVellmarkChanged() {
    const LocalMe* me = PlayerManager::findMyself();
    if (me && me->clan) return;
    // Global first: the reload keeps the chat selected when it asks, and the answer may still list
    // the alliance chat.
    if (selectedChatId() == VELLMARK) selectChat(GLOBAL);
    redisplayChatSelectionCards();
}

void ChatMenu::redisplayChatSelectionCards() {
    const std::optional<int64_t> keep = selectedChatId();
    // The history can be large: it is read on the pool thread that received it, with the block list
    // as it is now, and the main thread only builds the cards.
    requestReadOnPool<std::optional<Chats>>(
        false, "getChats",
        [blocked = blockedPlayers()](const WebanswerSmall& answer) -> std::optional<Chats> {
            if (!answer.asExpected() || !answer.text) return std::nullopt;
            const json body = json::parse(*answer.text, nullptr, false);
            if (body.is_discarded()) return std::nullopt;
            return readChats(body, blocked);
        },
        [this, keep](const WebanswerSmall&, std::optional<Chats>& chats) {
            if (chats) applyChats(std::move(*chats), keep);
        });
}

void ChatMenu::applyChats(Chats chats, std::optional<int64_t> keepSelected) {
    for (auto& [id, card] : existingChats) {
        card->gameObject().setActive(false);
        card->gameObject().setParent(nullptr);
        card->gameObject().engine().destroy(&card->gameObject());
    }
    existingChats.clear();
    if (chatSelectionListParent) chatSelectionListParent->unselectAll();
    std::stable_sort(chats.begin(), chats.end(),
                     [](const auto& a, const auto& b) { return ChatRankingComparer{}(a.second, b.second); });
    const auto blocked = blockedPlayers();
    for (auto& [id, messages] : chats)
        if (!contains(blocked, id) && !existingChats.count(id)) createChatSelector(id, std::move(messages));
    selectChat(keepSelected && existingChats.count(*keepSelected) ? *keepSelected : GLOBAL);
    updateGlobalNewMessageIndicator();
}

bool ChatMenu::isChatBanned() const {
    const LocalMe* me = PlayerManager::findMyself();
    return me && Utils::Now() < me->chatBlockedUntil;
}

void ChatMenu::updateGlobalNewMessageIndicator() {
    if (!globalUnreadMessagesIndicator) return;
    bool any = false;
    for (const auto& [id, card] : existingChats) any = any || card->hasUnreadMessages();
    globalUnreadMessagesIndicator->setActive(any);
}

void ChatMenu::spawnMessage(const ChatMessage& message) {
    if (!chatMessageParent) return;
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
    root->setActive(false);
    return m;
}
