/*
 * Tests the chat from its message format up to the rows on screen. Plain tests check reading,
 * writing, ranking, time texts and the server's filing without a scene. The fixture tests drive
 * ChatMenu against the test servers: loadHistory scripts the "getChats" answer and connects, and
 * messageReceived then feeds in live lines. Answers and reports arrive later than the call that
 * causes them, so tests wait with waitForAnswers or pumpUntil before they check. Culture, time
 * zone and translation cache are shared by the whole process, so a change to one of them can reach
 * later tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../city/ShopFixture.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/ChatSelector.h"
#include "menus/social/EventMessage.h"
#include "menus/social/PingChatMessageElement.h"
#include "menus/social/TextChatMessageElement.h"
#include "support/ReportThreads.h"
#include "testserver/ChatRoutes.h"
#include "testserver/ChatServer.h"
#include "world/model/Clan.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
using ChatMessage = ChatMenu::ChatMessage;

// The whole string is compared, which makes the order of the members part of the format. The
// position {12, 7} is written as "12-7", and the second message shows that an unset ping or event
// leaves no key behind.
TEST(ChatMessageRecord, WritesInMemberOrderWithoutNulls) {
    ChatMessage m;
    m.sender = 1000;
    m.receiver = -2;
    m.text = "Ping";
    m.ping = ChatMessage::Ping{{12, 7}, 0, 0, 0};
    EXPECT_EQ(m.toJson(), R"({"type":0,"timestamp":0,"round":0,"sender":1000,"receiver":-2,"text":"Ping",)"
                          R"("ping":{"pos":"12-7","playerId":0,"entityType":0,"entityLevel":0}})");
    ChatMessage plain;
    plain.text = "hi";
    EXPECT_EQ(plain.toJson(), R"({"type":0,"timestamp":0,"round":0,"sender":0,"receiver":0,"text":"hi"})");
}

TEST(ChatMessageRecord, ReadsBackAndRejects) {
    ChatMessage m;
    m.type = 7;
    m.timestamp = 1'767'225'600'123;
    m.sender = 5;
    m.receiver = -1;
    // Negative coordinates are the harder case of the "12-7" form, because a dash is then both
    // sign and separator.
    m.ping = ChatMessage::Ping{{-3, -5}, -2, 4, 2};
    m.evt = ChatMessage::Event{ChatMessage::Event::EventType::CITY_CONQUERED, json::array({"Ann", 3})};
    EXPECT_EQ(ChatMessage::fromJson(json::parse(m.toJson())), m);

    // Each entry breaks one rule: not an object, a number given as text, a fraction, a text given
    // as number, half a position, a ping without position, an event parameter that is an object,
    // and a type beyond 32 bits.
    const char* bad[] = {
        R"([1])",
        R"({"type":"0"})",
        R"({"sender":1.5})",
        R"({"text":3})",
        R"({"ping":{"pos":"12"}})",
        R"({"ping":{"playerId":1}})",
        R"({"evt":{"type":8,"parameters":[{"a":1}]}})",
        R"({"type":99999999999})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ChatMessage::fromJson(json::parse(text), &error));
        EXPECT_FALSE(error.empty());
    }
    // Null members count as absent.
    EXPECT_TRUE(ChatMessage::fromJson(json::parse(R"({"text":null,"ping":null,"evt":null})")));
}

TEST(ChatHistory, ReadsListsOfPairsOnly) {
    // The second argument lists the blocked senders. Of the three messages, the one from 9 is
    // dropped as blocked and the one whose text is a number as unreadable, which leaves the one
    // from 3.
    const auto chats = ChatMenu::readChats(
        json::parse(R"([{"Item1":-1,"Item2":[{"sender":3,"text":"a"},{"sender":9,"text":"b"},{"text":5}]}])"),
        {9});
    ASSERT_TRUE(chats);
    ASSERT_EQ(chats->size(), 1u);
    ASSERT_EQ((*chats)[0].second.size(), 1u);  // the blocked sender and the bad message left out
    EXPECT_EQ((*chats)[0].second[0].sender, 3);
    // A bad message costs only itself, but a bad frame rejects the whole list: no array, an entry
    // that is no pair, a chat id that is text, or a missing message list.
    for (const char* text : {R"({})", R"([1])", R"([{"Item1":"x","Item2":[]}])", R"([{"Item1":1}])"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ChatMenu::readChats(json::parse(text), {}));
    }
}

TEST(ChatRanking, NewestLastMessageFirstEmptyLast) {
    auto chat = [](std::vector<int64_t> times) {
        std::vector<ChatMessage> out;
        for (int64_t t : times) {
            ChatMessage m;
            m.timestamp = t;
            out.push_back(m);
        }
        return out;
    };
    // The comparison uses the last message of each chat: {1, 50} goes before {40} because 50 is
    // newer than 40, although it also holds the oldest message. Two empty chats are equal, so
    // neither goes before the other; a sort needs that to be well defined.
    const ChatMenu::ChatRankingComparer less;
    EXPECT_TRUE(less(chat({1, 50}), chat({40})));
    EXPECT_FALSE(less(chat({40}), chat({1, 50})));
    EXPECT_TRUE(less(chat({1}), chat({})));
    EXPECT_FALSE(less(chat({}), chat({1})));
    EXPECT_FALSE(less(chat({}), chat({})));
}

TEST(ChatRowTime, CutsTheYearOfTheShortDate) {
    ChatMessageElement::culture = {"%d.%m.%Y", "%H:%M"};
    // Time 0 falls on 1 January 1970 or, west of Greenwich, on 31 December 1969. Both give six
    // characters of date, a space and five of time, so the length of 12 and the places of the dots
    // hold in either case.
    const std::string text = ChatMessageElement::timeText(0);
    // "dd.mm. HH:MM" whatever the time zone.
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text[2], '.');
    EXPECT_EQ(text[5], '.');
    EXPECT_EQ(text[6], ' ');
    // The culture is static, so the day-first form set above would otherwise reach later tests.
    ChatMessageElement::culture = {"%m/%d/%Y", "%H:%M"};
}

// The chat menu in the shop fixture's scene; "getChats" answers what a test scripts. My id is MY_ID.
class ChatMenuTest : public ShopFixture {
protected:
    static constexpr int64_t ANN = 8;

    void SetUp() override {
        ShopFixture::SetUp();
        // The process id in the name keeps test processes that run side by side out of each
        // other's settings.
        home = std::filesystem::temp_directory_path() / ("chat-test-" + std::to_string(::getpid()));
        // The path is set before DiskUtils and the settings start up, so the read marks written by
        // the tests land in this folder, which TearDown removes.
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        DiskUtils::initWorld(1, MY_ID);
        SettingsManager::initWorldSettings(1, MY_ID);
        chatCanvas = eng->createObject("ChatCanvas");
        chatCanvas->addComponent<engine::RectTransform>();
        ig->chatMenu = ChatMenu::build(*chatCanvas);
        ig->chatMenu->globalUnreadMessagesIndicator = eng->createObject("Dot");
        ig->chatMenu->init();
        chatRoutes = std::make_unique<testserver::ChatRoutes>(servers->chatServer(), nullptr, MY_ID);
        chatRoutes->install(servers->worldServer());
        eng->step(0);
    }

    // The scene goes first, so a setting saved during its teardown cannot bring the folder back
    // after its removal. The error code keeps a failed removal from throwing.
    void TearDown() override {
        ShopFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    ChatMenu& chat() const { return *ig->chatMenu; }

    // A null text leaves the member out, whereas "" is kept as an empty text. The tests need both,
    // since the two are filed differently.
    static json msg(int64_t sender, int64_t receiver, const char* text, int64_t at, int32_t type = 0) {
        json m = {
            {"type", type}, {"timestamp", at}, {"round", 1}, {"sender", sender}, {"receiver", receiver}};
        if (text) m["text"] = text;
        return m;
    }
    // The history the world server gives, then a connection.
    void loadHistory(const json& chats) {
        // The answer is scripted before the connection is reported, because it is that report
        // which makes the menu ask for the history. The count is taken in between, so requests
        // from earlier loads do not satisfy the wait. Clearing the script afterwards hands
        // "getChats" back to the installed routes.
        servers->worldServer().script("getChats", testserver::RouteScript::answer(200, chats.dump()));
        const size_t before = servers->worldServer().requestCount("getChats");
        chat().setConnectionState(true);
        ASSERT_TRUE(waitForAnswers("getChats", before + 1));
        servers->worldServer().clearScripts();
    }
    // Gives the cards in the order in which they hang on the list, which is what a player sees.
    // Destroyed cards are left out, as they can still be children for a while.
    std::vector<int64_t> cardOrder() const {
        std::vector<int64_t> out;
        engine::GameObject& list = chat().chatSelectionListParent->gameObject();
        for (int i = 0; i < list.childCount(); ++i)
            if (auto* c = list.child(i)->getComponent<ChatSelector>(); c && !list.child(i)->isDestroyed())
                out.push_back(c->getOtherUserId());
        return out;
    }
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < chat().chatMessageParent->childCount(); ++i) {
            engine::GameObject* row = chat().chatMessageParent->child(i);
            // Reads the label and not the message, so expectations on these texts are about the
            // escaped form. Children without a message element are passed over.
            if (auto* t = row->getComponent<ChatMessageElement>()) out.push_back(t->msgText->label()->text);
        }
        return out;
    }

    engine::GameObject* chatCanvas = nullptr;
    std::filesystem::path home;
    std::unique_ptr<testserver::ChatRoutes> chatRoutes;
};

TEST_F(ChatMenuTest, FilesMessagesByChat) {
    loadHistory(json::array());
    g->globalMeManager->globalMe->blockedPlayers = {66};
    struct Case {
        json message;
        std::optional<int64_t> chatId;  // none: dropped
    };
    // -1 is the global chat and -2 the alliance chat; a private message is filed under the other
    // person, so Ann's line to me and my line to her both go to chat 8. Dropped are the blocked
    // sender 66, a plain message without text and the unknown type 99. Type 5 passes with an empty
    // text.
    const Case cases[] = {
        {msg(ANN, -1, "hi all", 10), -1},        {msg(MY_ID, -2, "allies", 11), -2},
        {msg(ANN, MY_ID, "psst", 12), ANN},      {msg(MY_ID, ANN, "back", 13), ANN},
        {msg(66, -1, "spam", 14), std::nullopt}, {msg(ANN, -1, nullptr, 15), std::nullopt},
        {msg(ANN, -2, "", 16, 5), -2},           {msg(ANN, -1, "odd", 17, 99), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.dump());
        chat().messageReceived(c.message);
        if (!c.chatId) continue;
        ASSERT_TRUE(chat().existingChats.count(*c.chatId));
        EXPECT_EQ(chat().existingChats.at(*c.chatId)->getMessages().back().timestamp, c.message["timestamp"]);
        // The times rise from case to case, so the chat that was just written to must have moved
        // to the top.
        EXPECT_EQ(cardOrder().front(), *c.chatId);
    }
    EXPECT_FALSE(chat().existingChats.count(66));
    // Four of the lines went to the global chat, but three of them were to be dropped.
    EXPECT_EQ(chat().existingChats.at(-1)->getMessages().size(), 1u);
    // A line that is no message and a bad ban time change nothing.
    chat().messageReceived(json::parse(R"({"type":"x"})"));
    // Type 6 carries the end of a ban as text in milliseconds. "soon" is no number, so the ban
    // time stays 0.
    chat().messageReceived(msg(0, 0, "soon", 0, 6));
    EXPECT_EQ(me().chatBlockedUntil, 0);
}

TEST_F(ChatMenuTest, HistoryOrdersCardsAndShowsTheLast30Rows) {
    json many = json::array();
    // Messages "0" to "44" at the times 100 to 144. The last 30 are "15" to "44", and the newest
    // time, 144, is what the read mark must hold later on.
    for (int i = 0; i < 45; ++i) many.push_back(msg(ANN, -1, std::to_string(i).c_str(), 100 + i));
    json chats = json::array({
        {{"Item1", ANN}, {"Item2", json::array({msg(ANN, MY_ID, "late", 500)})}},
        {{"Item1", -2}, {"Item2", json::array()}},
        {{"Item1", -1}, {"Item2", many}},
    });
    // Until a history has arrived there is nothing to show, so the menu refuses to open.
    EXPECT_FALSE(chat().isAllowedToOpen());
    loadHistory(chats);
    EXPECT_TRUE(chat().isAllowedToOpen());
    // Ann's last message is from 500 and the global one from 144; the empty alliance chat comes
    // last. The global chat is still the one selected, although Ann's card stands above it.
    EXPECT_EQ(cardOrder(), (std::vector<int64_t>{ANN, -1, -2}));
    ASSERT_EQ(chat().selectedChatId(), -1);
    const auto rows = rowTexts();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows.front(), "15");
    EXPECT_EQ(rows.back(), "44");
    // Showing the chat wrote its read mark; the private chat stays unread.
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("chat_-1"), 144);
    // The alliance chat was neither shown nor has it a message to take a time from, so no mark was
    // written for it.
    EXPECT_TRUE(SettingsManager::readWorldDiskSetting("chat_-2").is_null());
    EXPECT_TRUE(chat().existingChats.at(ANN)->hasUnreadMessages());
    EXPECT_TRUE(chat().globalUnreadMessagesIndicator->activeSelf());

    // A reconnect reloads and keeps the selection; a body that is no list changes nothing.
    chat().selectChat(ANN);
    loadHistory(chats);
    EXPECT_EQ(chat().selectedChatId(), ANN);
    // Selecting Ann's chat read the last unread messages, and the reload must not bring the dot
    // back.
    EXPECT_FALSE(chat().globalUnreadMessagesIndicator->activeSelf());
    loadHistory(json::object());
    EXPECT_EQ(cardOrder(), (std::vector<int64_t>{ANN, -1, -2}));
}

TEST_F(ChatMenuTest, ChatBanHidesSendingOutsideTheAllianceChat) {
    loadHistory(json::array({{{"Item1", -2}, {"Item2", json::array()}}}));
    // The ban ends one hour from now by the engine's clock, so it is in force for the whole test.
    chat().messageReceived(msg(0, 0, std::to_string(eng->nowMs() + 3'600'000).c_str(), 0, 6));
    EXPECT_TRUE(chat().isChatBanned());
    struct Case {
        int64_t chatId;
        bool canSend;
    };
    // A ban covers the global and private chats but leaves the alliance chat open. The notice
    // takes the place of the send button, so the two must be in opposite states.
    for (const Case c : {Case{-1, false}, Case{ANN, false}, Case{-2, true}}) {
        SCOPED_TRACE(c.chatId);
        chat().selectChat(c.chatId);
        EXPECT_EQ(chat().sendButton->gameObject().activeSelf(), c.canSend);
        EXPECT_EQ(chat().chatBannedParent->activeSelf(), !c.canSend);
    }
}

TEST_F(ChatMenuTest, TextRowsEscapeAndUseTheTranslationCache) {
    loadHistory(json::array({{{"Item1", -1}, {"Item2", json::array({msg(ANN, -1, "<b>x</b>", 1)})}}}));
    auto* row = chat().chatMessageParent->child(0)->getComponent<TextChatMessageElement>();
    ASSERT_TRUE(row);
    EXPECT_NE(row->msgText->label()->text, "<b>x</b>");  // escaped, so it shows as typed
    EXPECT_EQ(row->msgText->label()->text, RichTextEscape::escape("<b>x</b>"));
    EXPECT_TRUE(row->translateButton->gameObject().activeSelf());

    // Request and cache use the text as it was sent, not its escaped form; escaping belongs to the
    // display. The escaped text would be a different key, and a later row of the same message
    // would miss the cache.
    row->translateText();
    ASSERT_TRUE(waitForAnswers("translateMessage", 1));
    EXPECT_EQ(bodies("translateMessage").at(0), json({{"Item1", "<b>x</b>"}}));
    ASSERT_EQ(ChatMenu::translationCache.at("<b>x</b>"), "[en] <b>x</b>");
    EXPECT_FALSE(row->translateButton->button()->interactable);

    // A later row of the same text shows the translation at once.
    chat().messageReceived(msg(ANN, -1, "<b>x</b>", 2));
    auto* later = chat()
                      .chatMessageParent->child(chat().chatMessageParent->childCount() - 1)
                      ->getComponent<TextChatMessageElement>();
    EXPECT_NE(later->msgText->label()->text.find("[en]"), std::string::npos);
    EXPECT_EQ(later->msgText->label()->text, RichTextEscape::escape("[en] <b>x</b>"));
    EXPECT_FALSE(later->translateButton->button()->interactable);
    later->translateText();
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("translateMessage"), 1u);
    // The cached translations are in the old language, so a change of language has to empty the
    // cache.
    LanguageStorage::languageChanged.invoke();
    EXPECT_TRUE(ChatMenu::translationCache.empty());

    // My own rows have no translate button.
    chat().messageReceived(msg(MY_ID, -1, "mine", 3));
    auto* mine = chat()
                     .chatMessageParent->child(chat().chatMessageParent->childCount() - 1)
                     ->getComponent<TextChatMessageElement>();
    EXPECT_FALSE(mine->translateButton->gameObject().activeSelf());
}

TEST_F(ChatMenuTest, TilePingReopensTheMenu) {
    loadHistory(json::array({{{"Item1", -2}, {"Item2", json::array()}}}));
    chat().selectChat(-2);
    chat().open(false);
    eng->step(0);
    // The menu gets out of the way while a tile is picked and remembers this in isPingingTile.
    // Sending the ping ends that state and brings the menu back.
    chat().startTilePinging();
    EXPECT_TRUE(chat().isPingingTile);
    EXPECT_FALSE(chat().isOpen());
    chat().sendTilePing({12, 7});
    EXPECT_TRUE(chat().isOpen());
    EXPECT_FALSE(chat().isPingingTile);
}

}  // namespace

namespace {

TEST_F(ChatMenuTest, ReportSucceedsOnlyForAStoredMessage) {
    // The chat server stores just the message from 77. The one from 78 exists only in the history
    // scripted for the client, so its row can be reported but the server does not find the
    // message.
    servers->chatServer().addToHistory(msg(ANN, -2, "rude", 77));
    loadHistory(json::array(
        {{{"Item1", -2}, {"Item2", json::array({msg(ANN, -2, "rude", 77), msg(ANN, -2, "ok", 78)})}}}));
    chat().selectChat(-2);
    struct Case {
        int row;
        bool success;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.row);
        auto* row = chat().chatMessageParent->child(c.row)->getComponent<TextChatMessageElement>();
        ASSERT_TRUE(row);
        const size_t before = servers->worldServer().requestCount("reportPlayer");
        row->reportMessage();
        ASSERT_TRUE(g->confirmPopUp->titleText);
        EXPECT_EQ(g->confirmPopUp->titleText->taggedText, "§report_chat_confirmation§");
        // Stands for the player's yes; the request is sent after it.
        g->confirmPopUp->onFinish(true);
        ASSERT_TRUE(waitForAnswers("reportPlayer", before + 1));
        // Item1 is 1 for the alliance chat, Item2 the sender and Item3 the time of the message.
        // The time is what tells the two rows apart, since Ann wrote both.
        EXPECT_EQ(bodies("reportPlayer").back(),
                  json({{"Item1", 1}, {"Item2", ANN}, {"Item3", row->shownMessage().timestamp}}));
        EXPECT_EQ(g->toastManager->successMessage->activeSelf(), c.success);
        EXPECT_EQ(g->toastManager->messageWarning->activeSelf(), !c.success);
        // Both toasts are hidden again, so the next case cannot pass on what this one left
        // visible.
        g->toastManager->successMessage->setActive(false);
        g->toastManager->messageWarning->setActive(false);
    }
}

TEST_F(ChatMenuTest, PingRowsNameTheOwnerInTheColourOfHisRelation) {
    auto ping = [](int64_t owner, int32_t type) {
        json m = msg(MY_ID, -1, "Ping", 5);
        m["ping"] = {{"pos", "12-7"}, {"playerId", owner}, {"entityType", type}, {"entityLevel", 1}};
        return m;
    };
    // The three rows cover an owner of -2, who is no player and leaves the text empty, then me,
    // and then Ann, who shares no alliance with me and so gets the enemy colour. Type 99 is no
    // known unit.
    loadHistory(json::array(
        {{{"Item1", -1}, {"Item2", json::array({ping(-2, 3), ping(MY_ID, 99), ping(ANN, 99)})}}}));
    auto row = [this](int i) {
        return chat().chatMessageParent->child(i)->getComponent<PingChatMessageElement>();
    };
    ASSERT_TRUE(row(0) && row(1) && row(2));
    EXPECT_EQ(row(0)->msgText->label()->text, "");
    // An unknown unit shows the owner part only.
    EXPECT_EQ(row(1)->msgText->label()->text, PlayerManager::tryGetPlayer(MY_ID)->username);
    EXPECT_EQ(row(1)->msgText->label()->color, g->uiStorage->myColor);
    EXPECT_EQ(row(2)->msgText->label()->color, g->uiStorage->enemyColor);

    chat().open(false);
    eng->step(0);
    // Going to the pinged place closes the menu, which would otherwise cover the map.
    row(0)->goToCoordinates();
    EXPECT_FALSE(chat().isOpen());
}

TEST(ChatRoutesHistory, FilesTheCallersChats) {
    testserver::ChatServer server;
    // Players 1000 and 2 share alliance 0, and player 3 is in alliance 1. The chats are asked for
    // as player 1000.
    server.setAlliance(1000, 0);
    server.setAlliance(2, 0);
    server.setAlliance(3, 1);
    auto m = [](int32_t type, int64_t sender, int64_t receiver) {
        return json{
            {"type", type}, {"timestamp", 1}, {"sender", sender}, {"receiver", receiver}, {"text", "t"}};
    };
    // For player 1000 the global line counts, as do both lines of player 2 to the alliance, the
    // private line from 3 and the one to 4. Left out are 3's line to his own alliance, the private
    // line between 3 and 4, and the type 1 line, which is a control message. That gives two lines
    // under -2 and one each under -1, 3 and 4.
    for (const json& message : {m(0, 3, -1), m(0, 2, -2), m(5, 2, -2), m(0, 3, -2), m(0, 3, 1000),
                                m(0, 1000, 4), m(0, 3, 4), m(1, 3, 1000)})
        server.addToHistory(message);
    const testserver::ChatRoutes routes(server, nullptr, 1000);
    std::map<int64_t, size_t> counts;
    for (const auto& entry : routes.chatsOf(1000))
        counts[entry["Item1"].get<int64_t>()] = entry["Item2"].size();
    EXPECT_EQ(counts, (std::map<int64_t, size_t>{{-2, 2}, {-1, 1}, {3, 1}, {4, 1}}));
}

}  // namespace

namespace {

TEST_F(ChatMenuTest, ControlMessages) {
    ig->eventMessage = EventMessage::build(*chatCanvas);
    json event = msg(0, -1, nullptr, 1, 7);
    // Event type 8 is CITY_CONQUERED. Its parameters come from outside, so each is escaped before
    // it is put into the text; markup in a player's name must show as typed.
    event["evt"] = {{"type", 8}, {"parameters", {"<b>Ann</b>", "Rome"}}};
    chat().messageReceived(event);
    EXPECT_TRUE(ig->eventMessage->animator->getTrigger(EventMessage::SpawnEventMessage));
    EXPECT_EQ(played(&SoundStorage::unitResearched), 1);
    const std::string shown = ig->eventMessage->textShown->label()->text;
    EXPECT_EQ(shown, MenuText::get("chatevent-CITY_CONQUERED",
                                   {RichTextEscape::escape("<b>Ann</b>"), RichTextEscape::escape("Rome")}));
    EXPECT_EQ(shown.find("<b>Ann"), std::string::npos);

    const size_t players = servers->worldServer().requestCount("getPlayer");
    // Type 1 says that the sender's record has changed: the menu fetches that player again, and
    // nothing is filed as a message.
    chat().messageReceived(msg(ANN, 0, nullptr, 2, 1));
    ASSERT_TRUE(waitForAnswers("getPlayer", players + 1));
    EXPECT_EQ(bodies("getPlayer").back(), json({{"Item1", ANN}}));
}

}  // namespace

namespace {

// Pins the process's time zone (a POSIX rule, so no zone database is needed) while it lives.
class PinnedZone {
public:
    // The old value is copied into a string before TZ is set, because setenv may invalidate the
    // pointer that getenv returned. tzset makes the C library take up the new rule.
    explicit PinnedZone(const char* rule) {
        if (const char* old = std::getenv("TZ")) before = old;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    ~PinnedZone() {
        // An unset TZ and an empty one mean different things to the C library, so an unset one is
        // removed again and not set to "".
        if (before)
            ::setenv("TZ", before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would put the old zone back a second time, possibly while another pin is in force.
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::optional<std::string> before;
};

TEST(ChatRowTime, ExactTextInAPinnedCultureAndZone) {
    const ChatMessageElement::Culture kept = ChatMessageElement::culture;
    // POSIX offsets count westwards, so "CET-1" is one hour ahead of UTC: 23:30 becomes 00:30 on
    // the next day. In July summer time adds another hour and 09:05 becomes 11:05. "EST5" is five
    // hours behind, which gives 18:30 or "06:30 PM". Cutting the year leaves the separator, as in
    // "01/01/".
    struct Case {
        const char* zone;
        ChatMessageElement::Culture culture;
        int64_t at;
        const char* want;
    };
    // 2026-01-01T23:30:00Z and 2026-07-04T09:05:00Z.
    const Case cases[] = {
        {"UTC0", {"%d.%m.%Y", "%H:%M"}, 1'767'310'200'000, "01.01. 23:30"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {"%d.%m.%Y", "%H:%M"}, 1'767'310'200'000, "02.01. 00:30"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {"%d.%m.%Y", "%H:%M"}, 1'783'155'900'000, "04.07. 11:05"},
        {"EST5EDT,M3.2.0,M11.1.0", {"%m/%d/%Y", "%I:%M %p"}, 1'767'310'200'000, "01/01/ 06:30 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.culture.shortDate);
        // Lives for one pass of the loop, so the previous zone is back before the next case pins
        // its own.
        const PinnedZone zone(c.zone);
        ChatMessageElement::culture = c.culture;
        EXPECT_EQ(ChatMessageElement::timeText(c.at), c.want);
    }
    ChatMessageElement::culture = kept;
}

TEST_F(ChatMenuTest, RowsShowTheTimeInThePinnedCulture) {
    const ChatMessageElement::Culture kept = ChatMessageElement::culture;
    // Zone and culture are set before the history loads, because the row's time text is made when
    // the row is.
    const PinnedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    ChatMessageElement::culture = {"%d.%m.%Y", "%H:%M"};
    loadHistory(
        json::array({{{"Item1", -1}, {"Item2", json::array({msg(ANN, -1, "hi", 1'767'310'200'000)})}}}));
    auto* row = chat().chatMessageParent->child(0)->getComponent<ChatMessageElement>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->timestampText->label()->text, "02.01. 00:30");
    ChatMessageElement::culture = kept;
}

TEST_F(ChatMenuTest, AFailedTranslationLeavesTheTextAndADeadButton) {
    loadHistory(json::array({{{"Item1", -1}, {"Item2", json::array({msg(ANN, -1, "<i>hallo</i>", 1)})}}}));
    chat().open(false);
    eng->step(0);
    auto* row = chat().chatMessageParent->child(0)->getComponent<TextChatMessageElement>();
    ASSERT_TRUE(row);
    // The scripted failure replaces the route's normal answer, so the row gets no translation to
    // show or to cache.
    servers->worldServer().script("translateMessage", testserver::RouteScript::answer(500, "{}"));
    EXPECT_TRUE(row->translateButton->button()->click());
    ASSERT_TRUE(waitForAnswers("translateMessage", 1));
    EXPECT_EQ(row->msgText->label()->text, RichTextEscape::escape("<i>hallo</i>"));
    EXPECT_TRUE(ChatMenu::translationCache.empty());
    EXPECT_FALSE(row->translateButton->button()->interactable);
    // Dead for good: another click sends nothing.
    EXPECT_FALSE(row->translateButton->button()->click());
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("translateMessage"), 1u);
}

TEST_F(ChatMenuTest, HistoryAlwaysHasAGlobalCardAndReportsABadMessage) {
    g->globalMeManager->globalMe->blockedPlayers = {66};
    // The position "nowhere" does not read, which makes the whole message unreadable although its
    // other members are fine.
    json bad = msg(ANN, -1, "x", 3);
    bad["ping"] = {{"pos", "nowhere"}};
    loadHistory(json::array({
        {{"Item1", ANN}, {"Item2", json::array({msg(ANN, MY_ID, "psst", 2), bad})}},
        {{"Item1", 66}, {"Item2", json::array({msg(66, MY_ID, "spam", 5)})}},
    }));
    // The blocked player's chat is unlisted; the global chat exists, empty, and is the one shown.
    EXPECT_EQ(cardOrder(), (std::vector<int64_t>{ANN, -1}));
    EXPECT_EQ(chat().selectedChatId(), -1);
    EXPECT_TRUE(chat().existingChats.at(-1)->getMessages().empty());
    EXPECT_EQ(chat().existingChats.at(ANN)->getMessages().size(), 1u);
    // The report carries the message as it came, so the search text is built from the same JSON.
    const std::string wanted = "ERROR PARSING CHAT MESSAGE: " + bad.dump();
    // The report can arrive after the menu has taken the history, so the test keeps pumping until
    // it is there.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : reports())
            if (r.message.find(wanted) != std::string::npos) return true;
        return false;
    }));
}

// Me, Ann and Bob in the loaded world: Ann in my alliance "AAA", Bob leading "BBB".
class ChatAllianceTest : public ChatMenuTest {
protected:
    static constexpr int64_t BOB = 9;

    void SetUp() override {
        ChatMenuTest::SetUp();
        auto& state = *GameStateLoader::currState;
        // Membership is held twice on the client, as a tag on the player and as an id in the
        // alliance. Both are filled here and have to agree.
        auto player = [](int64_t id, const char* name, const char* clan) {
            auto p = std::make_shared<Player>();
            p->playerId = id;
            p->username = name;
            p->clan = clan;
            return p;
        };
        state.players.insert_or_assign(ANN, player(ANN, "Ann", "AAA"));
        state.players.insert_or_assign(BOB, player(BOB, "Bob", "BBB"));
        me().clan = "AAA";
        auto clan = [](const char* tag, int64_t leader, std::vector<int64_t> members) {
            auto c = std::make_shared<Clan>();
            c->tag = tag;
            c->name = tag;
            c->leader = leader;
            c->players = std::move(members);
            return c;
        };
        state.clans.insert_or_assign("AAA", clan("AAA", MY_ID, {ANN}));
        state.clans.insert_or_assign("BBB", clan("BBB", BOB, {}));
    }
};

TEST_F(ChatAllianceTest, PingRowsColourTheOwnerByHisAlliance) {
    static constexpr int32_t TYPE = 3, LEVEL = 1;
    auto ping = [](int64_t owner) {
        json m = msg(ANN, -2, "Ping", 5);
        m["ping"] = {{"pos", "12-7"}, {"playerId", owner}, {"entityType", TYPE}, {"entityLevel", LEVEL}};
        return m;
    };
    loadHistory(json::array(
        {{{"Item1", -2}, {"Item2", json::array({ping(ANN), ping(BOB), ping(MY_ID), ping(-2)})}}}));
    chat().selectChat(-2);
    // The unit's name is looked up and not written out, so the test does not depend on the wording
    // of the texts.
    const std::string unit =
        ConfigManager::getUnitSeriesConfig(static_cast<PlayerEntityType>(TYPE)).getTranslatedName(LEVEL);
    ASSERT_FALSE(unit.empty());
    // Taken from a freshly built row. A ping with no player as owner gives an empty text and must
    // leave this colour untouched.
    const engine::Color templateColour = PingChatMessageElement::build(*chatCanvas)->msgText->label()->color;
    struct Case {
        std::string text;
        engine::Color colour;
    };
    const UiStorage& ui = *g->uiStorage;
    // The cases stand in the order of the messages in the history, as row i is compared with case
    // i.
    const Case cases[] = {
        {unit + " - Ann [AAA]", ui.allyColor},
        {unit + " - Bob [BBB]", ui.enemyColor},
        {unit + " - me [AAA]", ui.myColor},
        {"", templateColour},
    };
    ASSERT_EQ(chat().chatMessageParent->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].text);
        auto* row = chat().chatMessageParent->child(i)->getComponent<PingChatMessageElement>();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->msgText->label()->text, cases[i].text);
        EXPECT_EQ(row->msgText->label()->color, cases[i].colour);
    }
}

TEST_F(ChatAllianceTest, LeavingMyAllianceWithItsChatOpenSelectsGlobal) {
    // The chat server still files the alliance's messages under -2 for me when the history is asked.
    servers->chatServer().setAlliance(MY_ID, 0);
    servers->chatServer().setAlliance(ANN, 0);
    servers->chatServer().addToHistory(msg(ANN, -2, "allies", 10));
    servers->chatServer().addToHistory(msg(ANN, -1, "all", 11));
    // loadHistory is not used here, because the installed routes must answer from the chat
    // server's own history.
    chat().setConnectionState(true);
    ASSERT_TRUE(waitForAnswers("getChats", 1));
    chat().selectChat(-2);
    chat().open(false);
    eng->step(0);
    ASSERT_EQ(chat().selectedChatId(), -2);

    // The tag is gone before the event fires, since listeners look at my player and not at the
    // event. The selection must change at once, before the second history arrives.
    me().clan.reset();
    PlayerManager::myClanUpdatedEvent.invoke();
    EXPECT_EQ(chat().selectedChatId(), -1);
    ASSERT_TRUE(waitForAnswers("getChats", 2));
    // That second history still lists the alliance chat, and it must not pull the selection back
    // to it.
    EXPECT_EQ(chat().selectedChatId(), -1);
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"all"});
    EXPECT_EQ(chat().openChatName->label()->text, MenuText::get("global"));
}

TEST_F(ChatMenuTest, ReportNamesTheChatOfTheMessage) {
    const json global = msg(ANN, -1, "g", 81), privately = msg(ANN, MY_ID, "p", 82);
    servers->chatServer().addToHistory(global);
    servers->chatServer().addToHistory(privately);
    loadHistory(json::array({{{"Item1", -1}, {"Item2", json::array({global})}},
                             {{"Item1", ANN}, {"Item2", json::array({privately})}}}));
    struct Case {
        int64_t chatId;
        int32_t type;
        int64_t timestamp;
    };
    // Item1 names the kind of chat, 0 for global and 2 for private, while Item2 is the sender in
    // both cases. Both messages are stored on the chat server, so both reports succeed.
    for (const Case c : {Case{-1, 0, 81}, Case{ANN, 2, 82}}) {
        SCOPED_TRACE(c.chatId);
        chat().selectChat(c.chatId);
        auto* row = chat().chatMessageParent->child(0)->getComponent<TextChatMessageElement>();
        ASSERT_TRUE(row);
        const size_t before = servers->worldServer().requestCount("reportPlayer");
        row->reportMessage();
        g->confirmPopUp->onFinish(true);
        ASSERT_TRUE(waitForAnswers("reportPlayer", before + 1));
        EXPECT_EQ(bodies("reportPlayer").back(),
                  json({{"Item1", c.type}, {"Item2", ANN}, {"Item3", c.timestamp}}));
        EXPECT_TRUE(g->toastManager->successMessage->activeSelf());
        g->toastManager->successMessage->setActive(false);
    }
}

TEST_F(ChatMenuTest, ChatBanNoticeShowsTheEndInLocalTime) {
    loadHistory(json::array());
    // Five hours ahead of UTC, by the reversed sign of POSIX rules, with "+05" as the zone's name.
    // 01:00 UTC is therefore shown as 06:00.
    const PinnedZone zone("<+05>-5");
    constexpr int64_t until = 1'767'229'200'000;  // 2026-01-01T01:00:00Z
    // The notice appears for a ban that is still running, so the engine's clock must stand before
    // its end.
    ASSERT_LT(eng->nowMs(), until);
    chat().messageReceived(msg(0, 0, std::to_string(until).c_str(), 0, 6));
    ASSERT_EQ(chat().selectedChatId(), -1);
    ASSERT_TRUE(chat().chatBannedParent->activeSelf());
    EXPECT_EQ(chat().chatBannedText->label()->text, MenuText::get("chat-banned-error", {"2026-01-01 06:00"}));
}

TEST_F(ChatMenuTest, LiveLinesThatDoNotReadAreReportedAndSkipped) {
    loadHistory(json::array());
    // The last three are ban lines whose end cannot be read: a word, a number above the 64-bit
    // limit of about 9.2 * 10^18, and no text at all.
    const json cases[] = {json::parse(R"({"type":"x"})"), msg(0, 0, "soon", 0, 6),
                          msg(0, 0, "99999999999999999999", 0, 6), msg(0, 0, nullptr, 0, 6)};
    for (const json& line : cases) {
        SCOPED_TRACE(line.dump());
        chat().messageReceived(line);
        const std::string wanted = "ERROR PARSING CHAT MESSAGE: " + line.dump();
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& r : reports())
                if (r.message.find(wanted) != std::string::npos) return true;
            return false;
        }));
    }
    EXPECT_EQ(me().chatBlockedUntil, 0);
    // None of the lines opened a chat; the one card is the global one that the empty history gave.
    EXPECT_EQ(cardOrder(), std::vector<int64_t>{-1});
}

TEST_F(ChatMenuTest, OpeningAndClosingSoundTheChat) {
    g->soundStorage->chatOpen.clip_DE = engine::AudioClip{"chatOpen", 0.1f};
    loadHistory(json::array());
    // Cleared after the history has loaded, so the count covers just the opening and the closing,
    // which sound once each.
    engine::AudioLog::clear();
    chat().open(false);
    stepMs(1'000);  // past the window in which one sound's starts merge
    chat().close();
    eng->step(0);
    int heard = 0;
    for (const auto& e : engine::AudioLog::entries()) heard += e.clip == "chatOpen" ? 1 : 0;
    EXPECT_EQ(heard, 2);
}

TEST_F(ChatAllianceTest, NamesAndTagsShowAsTyped) {
    constexpr int64_t EVE = 12;
    auto eve = std::make_shared<Player>();
    eve->playerId = EVE;
    eve->username = "<b>Eve</b>";
    // The tag looks like markup and belongs to no alliance the client knows, so the row can take
    // it only from the player.
    eve->clan = "<i>";
    GameStateLoader::currState->players.insert_or_assign(EVE, eve);
    json ping = msg(EVE, MY_ID, "Ping", 6);
    ping["ping"] = {{"pos", "1-1"}, {"playerId", EVE}, {"entityType", 99}, {"entityLevel", 0}};
    loadHistory(json::array({{{"Item1", EVE}, {"Item2", json::array({msg(EVE, MY_ID, "hi", 5), ping})}}}));
    chat().selectChat(EVE);
    const std::string name = RichTextEscape::escape("<b>Eve</b>");
    EXPECT_EQ(chat().existingChats.at(EVE)->chatName->label()->text, name);
    EXPECT_EQ(chat().openChatName->label()->text, name);
    ASSERT_EQ(chat().chatMessageParent->childCount(), 2);
    auto* text = chat().chatMessageParent->child(0)->getComponent<ChatMessageElement>();
    auto* pinged = chat().chatMessageParent->child(1)->getComponent<PingChatMessageElement>();
    ASSERT_TRUE(text && pinged);
    EXPECT_EQ(text->usernameText->label()->text, name);
    // An unknown unit: the owner part only, and the anomaly reported.
    EXPECT_EQ(pinged->msgText->label()->text, name + " [" + RichTextEscape::escape("<i>") + "]");
    EXPECT_TRUE(pumpUntil([&] {
        for (const auto& r : reports())
            if (r.message.find("chat ping of an unknown unit 99") != std::string::npos) return true;
        return false;
    }));
}

TEST_F(ChatMenuTest, WhileTheChannelIsDownSendingOnlyWarns) {
    loadHistory(json::array());
    // Losing the connection locks the input at once.
    chat().setConnectionState(false);
    EXPECT_FALSE(chat().inputField->interactable);
    // Selecting a chat sets the input by the chat's own rules; sending then only warns.
    chat().selectChat(-1);
    EXPECT_TRUE(chat().inputField->interactable);
    chat().inputField->setText("anyone?");
    chat().onSendButtonClicked();
    EXPECT_EQ(warningText(), MenuText::get("warning_internet-connection-slow"));
    // The typed text stays in the field, so the player can send it again when the connection is
    // back.
    EXPECT_EQ(chat().inputField->text(), "anyone?");
    // The next change of the connection state sets the input again.
    chat().setConnectionState(false);
    EXPECT_FALSE(chat().inputField->interactable);
}

TEST_F(ChatMenuTest, AllianceChangeRefetchesTheAlliance) {
    const size_t before = servers->worldServer().requestCount("getClan");
    // Type 2 carries an alliance's tag as its text, and that tag, not the sender, is what gets
    // fetched.
    chat().messageReceived(msg(ANN, 0, "BBB", 2, 2));
    ASSERT_TRUE(waitForAnswers("getClan", before + 1));
    EXPECT_EQ(bodies("getClan").back(), json({{"Item1", "BBB"}}));
}

}  // namespace

namespace {

// A value of `depth` lists inside each other, as the text the servers would send.
std::string nestedText(size_t depth) {
    // A depth of 3 gives "[[[]]]", which is valid JSON.
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(ChatMenuTest, ADeeplyNestedValueIsReportedWithoutBeingWrittenOut) {
    loadHistory(json::array());
    // 100,000 levels: writing the value out whole would take a stack frame per level.
    chat().messageReceived(json::parse(nestedText(100'000)));
    // Just the start of the value is looked for, because the report is cut short.
    const std::string wanted = "ERROR PARSING CHAT MESSAGE: [[[[";
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : reports())
            if (r.message.find(wanted) != std::string::npos) return true;
        return false;
    }));
    // The words in front of the value take 28 bytes, so an allowance of 64 on top of the limit
    // covers them. A report holding the whole value would be about 200,000 bytes.
    for (const auto& r : reports())
        EXPECT_LE(r.message.size(), ResponsibleBehaviour::MAX_REPORTED_BODY_BYTES + 64);

    // The same value in the history: reported, and the other messages load.
    const std::string history = R"([{"Item1":-1,"Item2":[)" + nestedText(100'000) + "," +
                                msg(ANN, -1, "still here", 5).dump() + "]}]";
    // The body is put together as text and scripted by hand, since loadHistory would call dump(),
    // which itself recurses through the levels.
    servers->worldServer().script("getChats", testserver::RouteScript::answer(200, history));
    chat().setConnectionState(true);
    ASSERT_TRUE(pumpUntil([&] { return rowTexts() == std::vector<std::string>{"still here"}; }));
    size_t deepReports = 0;
    for (const auto& r : reports()) deepReports += r.message.find(wanted) != std::string::npos ? 1 : 0;
    // One report came from the live line and one from the history.
    EXPECT_EQ(deepReports, 2u);
}

TEST_F(ChatMenuTest, APingTheChannelDoesNotTakeWarns) {
    loadHistory(json::array({{{"Item1", -2}, {"Item2", json::array()}}}));
    chat().selectChat(-2);
    chat().setConnectionState(false);
    // Picking a tile is possible without a connection; the loss shows when the ping is sent. The
    // menu comes back all the same, so the player is not left in the picking state.
    chat().startTilePinging();
    chat().sendTilePing({12, 7});
    EXPECT_EQ(warningText(), MenuText::get("warning_internet-connection-slow"));
    EXPECT_TRUE(chat().isOpen());
}

TEST_F(ChatMenuTest, TheHistoryIsReadOnThePoolThreadThatReceivedIt) {
    // Created before the history loads, so that it can note the thread of the report that the bad
    // message causes.
    const ReportThreads threads(g->reportingSetup);
    json bad = msg(ANN, -1, "x", 3);
    bad["ping"] = {{"pos", "nowhere"}};
    loadHistory(json::array({{{"Item1", -1}, {"Item2", json::array({bad, msg(ANN, -1, "fine", 4)})}}}));
    // The good message next to the bad one still becomes a row.
    ASSERT_TRUE(pumpUntil([&] { return rowTexts() == std::vector<std::string>{"fine"}; }));
    // The bad message is reported where the answer was read.
    const auto reader = threads.threadOf("ERROR PARSING CHAT MESSAGE");
    ASSERT_TRUE(reader);
    // The menu is pumped on the test's own thread, so a different id shows that the history was
    // read before it was handed over.
    EXPECT_NE(*reader, std::this_thread::get_id());
}

}  // namespace
