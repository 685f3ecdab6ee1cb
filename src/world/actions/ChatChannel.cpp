/*
 * Turns JSON from the channel and from the "getChats" answer into ChatMessage records and keeps
 * them as a list of chats, the most recently active in front. messageReceived parses one value and
 * branches on its type: chat texts go through fileMessage into the list, control messages become
 * calls to PlayerManager or MyRecordController or an event for the screen. reloadHistory replaces
 * the same list as a whole; parsing, filtering and sorting happen on a pool thread, but the list
 * itself changes in main thread code. setConnectionState triggers that reload when a connection
 * comes up. Outgoing messages are built by sendMsg and written by toJson.
 */
#include "world/actions/ChatChannel.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "account/MyTcpClient.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/RichTextEscape.h"
#include "world/actions/MyRecordController.h"
#include "world/model/PlayerManager.h"

namespace {

using json = nlohmann::json;
using ChatMessage = ChatChannel::ChatMessage;
using Type = ChatChannel::ChatMessageType;

constexpr const char* ERROR_PREFIX = "ERROR PARSING CHAT MESSAGE: ";

// Any thread. The value as far as a report carries it: a value from outside may be huge or nested
// deeper than any stack, so it is never written out whole.
void reportBadMessage(const json& j) {
    MyTaskManager::reportException(std::runtime_error(
        ERROR_PREFIX + jsonread::reportText(j, ResponsibleBehaviour::MAX_REPORTED_BODY_BYTES)));
}

// The list is returned as a copy, so reloadHistory can hand it to the pool thread. It is empty
// while a link of the chain to the account record is missing, and then nobody counts as blocked.
std::vector<int64_t> blockedPlayers() {
    if (!G::S || !G::S->globalMeManager || !G::S->globalMeManager->getGlobalMe()) return {};
    return G::S->globalMeManager->getGlobalMe()->blockedPlayers;
}

bool contains(const std::vector<int64_t>& ids, int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The language text of key formatted with values; the key itself without the app's language storage.
std::string languageText(std::string_view key, const std::vector<LanguageStorage::Arg>& values) {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key, values);
    return std::string(key);
}

}  // namespace

// ---- the record

const char* ChatMessage::Event::typeName(EventType type) {
    // The position in this table is the enum value, so the names must stay in the order of
    // EventType. There are 11 names: 10 gives PLAYER_DEFEATED, while 11 or -1 gives null.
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
        // A string is taken by its content, because dump would put quotes around it; a number such
        // as 12 is dumped as 12. Both are escaped so that a value shows as text and not as markup.
        if (p.is_string())
            args.emplace_back(RichTextEscape::escape(p.get<std::string>()));
        else
            args.emplace_back(RichTextEscape::escape(p.dump()));
    }
    return languageText(std::string("chatevent-") + name, args);
}

// {"type": n, "timestamp": ms, "round": n, "sender": id, "receiver": id, "text": s,
//  "ping": {"pos": "x-y", "playerId": id, "entityType": n, "entityLevel": n},
//  "evt": {"type": n, "parameters": [plain values]}}; every member optional, null as absent.
std::optional<ChatMessage> ChatMessage::fromJson(const json& j, std::string* error) {
    using namespace jsonread;
    try {
        // Each nested Path points to its parent, so a failure inside "ping" or "evt" can be
        // reported with the whole way down to the member.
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
            // The tile must also survive the way back to text unchanged, so a spelling that parses
            // but differs from what toText writes is rejected, and with it the whole message.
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
            // The number is stored without a range check, so an event type that has no name here
            // still reads; getText then gives an empty text for it.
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
    // An ordered_json keeps the order of insertion, whereas a plain json would sort the members by
    // name. The order of these assignments is therefore the wire order.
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

std::optional<ChatChannel::Chats> ChatChannel::readChats(const json& j, const std::vector<int64_t>& blocked) {
    if (!j.is_array()) return std::nullopt;
    // The shape of the whole list is checked before a message is read, so one malformed entry
    // rejects the answer without reporting messages from the entries before it. The second loop
    // can then index Item1 and Item2 without checks.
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
        // A chat whose messages were all left out stays in the result with an empty list, and
        // ranking puts it behind the chats that have messages.
        chats.emplace_back(entry["Item1"].get<int64_t>(), std::move(messages));
    }
    return chats;
}

bool ChatChannel::ChatRankingComparer::operator()(const std::vector<ChatMessage>& a,
                                                  const std::vector<ChatMessage>& b) const {
    // Two empty chats compare as equal, and an empty one never comes before a filled one. This
    // keeps the ordering strict, as the standard sort requires, and guards the calls to back
    // below.
    if (a.empty() || b.empty()) return !a.empty() && b.empty();
    return a.back().timestamp > b.back().timestamp;
}

// ---- the channel

void ChatChannel::messageReceived(const json& value) {
    const auto read = ChatMessage::fromJson(value);
    if (!read) {
        reportBadMessage(value);
        return;
    }
    const ChatMessage& m = *read;
    // A message without a type member reads as 0 and is handled as MSG. A value outside the enum
    // matches no case and is dropped without a report.
    switch (static_cast<Type>(m.type)) {
        case Type::MSG: {
            if (isBlocked(m.sender)) return;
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
            forcedLeave.invoke(m.type == static_cast<int32_t>(Type::COMM_DUPLICATELOGIN)
                                   ? "duplicateloginerror"
                                   : "servermaintenanceserror");
            return;
        case Type::COMM_VELLMARKJOIN:
            fileMessage(VELLMARK, m);
            return;
        case Type::COMM_CHATBAN: {
            int64_t until = 0;
            const std::string& t = m.text.value_or("");
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), until);
            // The whole text must be one decimal number: "12a" converts to 12 but stops before the
            // "a", so it is reported and the ban stays as it was.
            if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
                reportBadMessage(value);
                return;
            }
            MyRecordController::setChatBlockedUntil(until);
            chatBanChanged.invoke();
            return;
        }
        case Type::EVENT:
            if (m.evt) worldEvent.invoke(*m.evt);
            return;
    }
}

void ChatChannel::fileMessage(int64_t chatId, const ChatMessage& message) {
    // A message with neither text nor ping has nothing to show, so it neither creates a chat nor
    // moves one to the front.
    if (!message.text && !message.ping) return;
    auto it = std::find_if(chats.begin(), chats.end(), [chatId](const auto& c) { return c.first == chatId; });
    // emplace may move the storage and invalidate iterators, so the one it returns must be used
    // from here on.
    if (it == chats.end()) it = chats.emplace(chats.end(), chatId, std::vector<ChatMessage>{});
    it->second.push_back(message);
    // Moves this one chat to the front and shifts those before it back by one, keeping their
    // order: A, B, C with a message for C becomes C, A, B.
    std::rotate(chats.begin(), it, it + 1);
    messageFiled.invoke(chatId, message);
}

void ChatChannel::setConnectionState(bool isConnected) {
    // The state is stored before the event, so a handler that asks isConnected sees the new value.
    connected = isConnected;
    connectionChanged.invoke(isConnected);
    if (isConnected) reloadHistory();
}

void ChatChannel::reloadHistory() {
    historyRequested.invoke();
    // The history can be large: it is read on the pool thread that received it, with the block list
    // as it is now, and the main thread only takes it over.
    requestReadOnPool<std::optional<Chats>>(
        false, "getChats",
        [blocked = blockedPlayers()](const WebanswerSmall& answer) -> std::optional<Chats> {
            if (!answer.asExpected() || !answer.text) return std::nullopt;
            // With exceptions switched off, broken JSON comes back as a discarded value, which the
            // next line turns into an empty result.
            const json body = json::parse(*answer.text, nullptr, false);
            if (body.is_discarded()) return std::nullopt;
            auto read = readChats(body, blocked);
            if (read)
                std::stable_sort(read->begin(), read->end(), [](const auto& a, const auto& b) {
                    // The sort is stable, so chats with equally new last messages, and empty ones,
                    // keep the order the answer gave them.
                    return ChatRankingComparer{}(a.second, b.second);
                });
            return read;
        },
        [this](const WebanswerSmall&, std::optional<Chats>& read) {
            if (!read) return;
            // The list is replaced and not merged: messages filed earlier remain only as far as
            // the answer contains them.
            chats = std::move(*read);
            historyLoaded.invoke();
        });
}

// The message is not filed here, so sending alone leaves the history unchanged. Timestamp and
// round go out as 0. Without a channel the result is false.
bool ChatChannel::sendMsg(const std::optional<std::string>& text,
                          const std::optional<ChatMessage::Ping>& ping, int64_t receiver) {
    ChatMessage m;
    m.type = static_cast<int32_t>(Type::MSG);
    m.text = text;
    m.ping = ping;
    m.sender = PlayerManager::myPlayerId();
    m.receiver = receiver;
    return tcpClient && tcpClient->sendMessage(m.toJson());
}

bool ChatChannel::isBlocked(int64_t playerId) {
    return contains(blockedPlayers(), playerId);
}

bool ChatChannel::isChatBanned() const {
    // Without my record nobody is banned, and a ban is over at the exact millisecond of its end.
    const LocalMe* me = PlayerManager::findMyself();
    return me && Utils::Now() < me->chatBlockedUntil;
}
