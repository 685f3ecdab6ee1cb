/*
 * Feeds chat lines, connection changes and scripted getChats answers to a ChatChannel and writes
 * each event it raises as a short text into one list. Comparing that list checks which events
 * came, with what content and in what order. The resulting history is checked apart from it: one
 * entry per chat, the chat with the newest message first. Messages from a blocked player must stay
 * out on both ways in, the live line and the loaded history.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "world/actions/ActionFixture.h"
#include "world/actions/ChatChannel.h"

namespace {

using json = nlohmann::json;

// The chat channel alone, without its menu: what it files, announces and loads, as its events tell.
class ChatChannelTest : public ActionFixture {
protected:
    // Also the key of the private chat with this player: private messages are filed under the
    // other person's id, hence "filed 8" below.
    static constexpr int64_t ANN = 8;
    static constexpr int64_t BLOCKED = 66;

    // The base SetUp comes first because it provides g and eng. The second test compares the list
    // without clearing it, so the frame stepped at the end must not raise an event that is
    // recorded here.
    void SetUp() override {
        ActionFixture::SetUp();
        GlobalMeManager::GlobalMe account;
        account.blockedPlayers = {BLOCKED};
        g->globalMeManager->globalMe = account;
        channel = eng->createObject("ChatChannel")->addComponent<ChatChannel>();
        // Recorded as "filed", the chat's id and the text. A missing text is written as an empty
        // one, so the line then ends in a space.
        subscriptions.filed =
            channel->messageFiled.subscribe([this](int64_t id, const ChatChannel::ChatMessage& m) {
                seen.push_back("filed " + std::to_string(id) + " " + m.text.value_or(""));
            });
        subscriptions.leave = channel->forcedLeave.subscribe(
            [this](const std::string& key) { seen.push_back("leave " + key); });
        subscriptions.ban = channel->chatBanChanged.subscribe([this] { seen.push_back("ban"); });
        subscriptions.event = channel->worldEvent.subscribe([this](const ChatChannel::ChatMessage::Event& e) {
            seen.push_back("event " + std::to_string(static_cast<int>(e.type)));
        });
        subscriptions.requested =
            channel->historyRequested.subscribe([this] { seen.push_back("requested"); });
        subscriptions.loaded = channel->historyLoaded.subscribe([this] { seen.push_back("loaded"); });
        subscriptions.state =
            channel->connectionChanged.subscribe([this](bool up) { seen.push_back(up ? "up" : "down"); });
        eng->step(0);
    }

    // The receiver is -1 or -2 for the shared chats, or a player's id for a private message.
    static json msg(int64_t sender, int64_t receiver, const char* text, int64_t at, int32_t type = 0) {
        json m = {
            {"type", type}, {"timestamp", at}, {"round", 1}, {"sender", sender}, {"receiver", receiver}};
        // With a null text the key is left out altogether. That differs from an empty text: a
        // plain message without the key is not filed, while the type 5 message with "" is.
        if (text) m["text"] = text;
        return m;
    }
    // Keeps the order of the history, front first, so tests can check the ranking without the
    // messages.
    std::vector<int64_t> chatOrder() const {
        std::vector<int64_t> out;
        for (const auto& [id, messages] : channel->history()) out.push_back(id);
        return out;
    }

    ChatChannel* channel = nullptr;
    std::vector<std::string> seen;
    // Declared after seen, so the subscriptions are destroyed before the list their callbacks
    // write to.
    struct {
        engine::Event<int64_t, const ChatChannel::ChatMessage&>::Subscription filed;
        engine::Event<const std::string&>::Subscription leave;
        engine::Event<>::Subscription ban, requested, loaded;
        engine::Event<const ChatChannel::ChatMessage::Event&>::Subscription event;
        engine::Event<bool>::Subscription state;
    } subscriptions;
};

// The type decides what a line does. Type 0 is filed by its receiver, type 5 goes to chat -2 even
// with receiver 0, types 3 and 4 force the player out with a message key, type 6 sets a ban, and
// type 7 passes on an event. An unknown type, here 99, and a type that is no number must raise
// nothing.
TEST_F(ChatChannelTest, FilesMessagesAndCarriesOutControlMessages) {
    // A ban message carries its end as a millisecond time written out in the text; this one lies
    // an hour ahead so that the ban is still running when it's checked.
    const int64_t banEnd = eng->nowMs() + 3'600'000;
    json event = msg(0, -1, nullptr, 9, 7);
    event["evt"] = {{"type", 8}, {"parameters", {"Ann", "Rome"}}};
    struct Case {
        json line;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {msg(ANN, -1, "hi all", 1), {"filed -1 hi all"}},
        {msg(ANN, -2, "allies", 2), {"filed -2 allies"}},
        {msg(ANN, MY_ID, "psst", 3), {"filed 8 psst"}},
        // My own private message comes back filed under the one I wrote to.
        {msg(MY_ID, ANN, "back", 4), {"filed 8 back"}},
        {msg(BLOCKED, -1, "spam", 5), {}},
        {msg(ANN, -1, nullptr, 6), {}},
        {msg(ANN, 0, "", 7, 5), {"filed -2 "}},
        {msg(0, 0, nullptr, 8, 3), {"leave duplicateloginerror"}},
        {msg(0, 0, nullptr, 8, 4), {"leave servermaintenanceserror"}},
        {msg(0, 0, std::to_string(banEnd).c_str(), 8, 6), {"ban"}},
        {msg(0, 0, "soon", 8, 6), {}},
        {event, {"event 8"}},
        {msg(ANN, -1, "odd", 10, 99), {}},
        {json::parse(R"({"type":"x"})"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.dump());
        // Only the event list is cleared between cases. The history and the ban build up over the
        // whole table and are checked after it.
        seen.clear();
        channel->messageReceived(c.line);
        EXPECT_EQ(seen, c.seen);
    }
    // The unreadable ban text "soon" came after the valid one and must not have changed the end.
    EXPECT_EQ(me().chatBlockedUntil, banEnd);
    EXPECT_TRUE(channel->isChatBanned());
    // The chat of the newest filed message leads the history.
    EXPECT_EQ(chatOrder(), (std::vector<int64_t>{-2, ANN, -1}));
    // Index 1 is the private chat with ANN, which holds both directions: "psst" from ANN and my
    // own "back".
    EXPECT_EQ(channel->history().at(1).second.size(), 2u);
    // The bad ban line must be reported with its full JSON. The report may arrive later than the
    // call, so frames are pumped until it does.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : reports())
            if (r.message.find("ERROR PARSING CHAT MESSAGE: " + msg(0, 0, "soon", 8, 6).dump()) !=
                std::string::npos)
                return true;
        return false;
    }));
}

TEST_F(ChatChannelTest, EveryConnectionReloadsTheHistoryInRankingOrder) {
    // The chats are listed in an order other than the expected one. The newest message counts: 500
    // for ANN and 100 for -1, and the empty chat -2 comes last.
    const json chats = json::array({
        {{"Item1", -2}, {"Item2", json::array()}},
        {{"Item1", -1}, {"Item2", json::array({msg(ANN, -1, "old", 100), msg(BLOCKED, -1, "spam", 150)})}},
        {{"Item1", ANN}, {"Item2", json::array({msg(ANN, MY_ID, "late", 500)})}},
    });
    // Has to be in place before the connection comes up, since that is what sends the request.
    servers->worldServer().script("getChats", testserver::RouteScript::answer(200, chats.dump()));
    channel->setConnectionState(true);
    EXPECT_TRUE(channel->isConnected());
    ASSERT_TRUE(waitForAnswers("getChats", 1));
    // Loaded messages raise no "filed" event; one "loaded" stands for the whole history.
    EXPECT_EQ(seen, (std::vector<std::string>{"up", "requested", "loaded"}));
    EXPECT_EQ(chatOrder(), (std::vector<int64_t>{ANN, -1, -2}));
    EXPECT_EQ(channel->history().at(1).second.size(), 1u);  // the blocked sender's message is left out

    // A channel going down asks for nothing; an answer that is no list keeps the history.
    seen.clear();
    channel->setConnectionState(false);
    EXPECT_EQ(seen, std::vector<std::string>{"down"});
    // Takes away the first script so that the next request gets the "{}" answer.
    servers->worldServer().clearScripts();
    servers->worldServer().script("getChats", testserver::RouteScript::answer(200, "{}"));
    channel->setConnectionState(true);
    ASSERT_TRUE(waitForAnswers("getChats", 2));
    // There is no "loaded" after this request, because an object can't replace the history.
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "requested"}));
    EXPECT_EQ(chatOrder(), (std::vector<int64_t>{ANN, -1, -2}));
}

// The component exists, but its connection was never brought up. sendMsg must tell the caller so
// by returning false.
TEST_F(ChatChannelTest, WithoutAChannelNothingIsSent) {
    EXPECT_FALSE(channel->sendMsg("hello", std::nullopt, ChatChannel::GLOBAL));
}

}  // namespace
