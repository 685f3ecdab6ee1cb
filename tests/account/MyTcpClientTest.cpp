#include "account/MyTcpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/EditorLogin.h"
#include "core/net/GameServerInstance.h"
#include "core/net/NetworkManager.h"
#include "engine/GameObject.h"
#include "support/LocalServerFixture.h"
#include "testserver/ChatServer.h"

using nlohmann::json;
using namespace std::chrono_literals;
using testserver::ChatServer;

namespace {

// The client of a signed-in player against the local chat server, which verifies the player's
// real world token.
class MyTcpClientThreaded : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        servers->serveAccountsAndWorlds(eng->nowMs());
        player = servers->accounts()->addAccount("Chatter");
        token = servers->accounts()->issueToken(player);
        joinWorld(token);
    }

    void TearDown() override {
        EditorLogin::dontKickUser = false;
        LocalServerFixture::TearDown();
    }

    void joinWorld(std::optional<std::string> worldToken, int chatPort = 0, const char* ip = "127.0.0.1") {
        GameServerInstance world;
        world.ip = ip;
        world.port = servers->worldServer().port();
        world.chatPort = chatPort ? chatPort : chat().port();
        net->setGameServer(world, std::move(worldToken));
    }

    ChatServer& chat() { return servers->chatServer(); }

    // The client on its own object, started; what it announces and receives is recorded.
    void startClient(int64_t reconnectDelayMs) {
        clientObject = eng->createObject("MyTcpClient");
        client = clientObject->addComponent<MyTcpClient>();
        client->reconnectDelayMs = reconnectDelayMs;
        stateSub = client->onConnectionStateChange.subscribe([this](bool up) { states.push_back(up); });
        messageSub = client->onMsgReceived.subscribe([this](const json& v) { messages.push_back(v); });
        eng->step(0);
    }

    // Frames until the n-th connection has been accepted and has sent at least the token's bytes.
    bool tokenArrives(size_t n, std::chrono::milliseconds timeout = 3s) {
        return pumpUntil(
            [&] {
                const auto c = chat().connection(n);
                return c && c->received.size() >= token.size();
            },
            timeout);
    }
    bool announced(size_t count, std::chrono::milliseconds timeout = 3s) {
        return pumpUntil([&] { return states.size() >= count; }, timeout);
    }

    int64_t player = 0;
    std::string token;
    engine::GameObject* clientObject = nullptr;
    MyTcpClient* client = nullptr;
    std::vector<bool> states;
    std::vector<json> messages;
    engine::Event<bool>::Subscription stateSub;
    engine::Event<const json&>::Subscription messageSub;
};

}  // namespace

TEST(MyTcpClient, RemovesLineBreaksAsOnThePhoneOrInTheEditor) {
    struct Case {
        const char* text;
        bool editor;
        const char* want;
    };
    const Case cases[] = {
        {"a\nb", false, "ab"},  {"a\r\nb", false, "a\rb"}, {"a\r\nb", true, "ab"},
        {"a\nb", true, "a\nb"}, {"\n\n", false, ""},       {"a\r\r\nb", true, "a\rb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.editor ? " (editor)" : ""));
        EXPECT_EQ(MyTcpClient::removeLineBreaks(c.text, c.editor), c.want);
    }
}

TEST_F(MyTcpClientThreaded, SendsTheTokenFirstThenMessagesAndRaisesEachLineInOrder) {
    startClient(MyTcpClient::RECONNECT_DELAY_MS);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_TRUE(client->isConnected());

    EXPECT_TRUE(client->sendMessage("a\nb"));
    ASSERT_TRUE(chat().waitForBytes(1, token.size() + 2, 2s));
    EXPECT_EQ(chat().connection(1)->received, token + "ab");
    EXPECT_EQ(chat().connection(1)->player, player);

    // Two lines in one write, a third in the next.
    ASSERT_EQ(chat().sendRawTo(player, "{\"n\":1}\n{\"n\":2}\n"), 1u);
    ASSERT_EQ(chat().sendTo(player, {{"n", "\xC3\xA9"}}), 1u);
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 3; }));
    EXPECT_EQ(messages, (std::vector<json>{{{"n", 1}}, {{"n", 2}}, {{"n", "\xC3\xA9"}}}));
}

TEST_F(MyTcpClientThreaded, EveryFailureIsAnnouncedAndANewConnectionStartsWithTheToken) {
    startClient(200);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"FIN", [&] { chat().closePlayer(player, ChatServer::Close::FIN); }},
        {"RST", [&] { chat().closePlayer(player, ChatServer::Close::RST); }},
        {"invalid line", [&] { chat().sendRawTo(player, "{\"ok\":1}\nnot json\n{\"lost\":1}\n"); }},
    };
    size_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = states.size();
        c.fail();
        ASSERT_TRUE(announced(before + 1));
        EXPECT_FALSE(states[before]);
        ++n;
        ASSERT_TRUE(tokenArrives(n));
        ASSERT_TRUE(announced(before + 2));
        EXPECT_TRUE(states[before + 1]);
        EXPECT_EQ(chat().connection(n)->received, token);
        EXPECT_EQ(chat().connection(n)->player, player);
    }
    EXPECT_EQ(messages, (std::vector<json>{{{"ok", 1}}}));  // the line after the invalid one is dropped

    // Refused connects: false at every attempt, no connection, until the port listens again.
    SCOPED_TRACE("refused connect");
    chat().setListening(false);
    const size_t before = states.size();
    chat().closePlayer(player, ChatServer::Close::FIN);
    ASSERT_TRUE(announced(before + 3));
    for (size_t i = before; i < states.size(); ++i) EXPECT_FALSE(states[i]) << i;
    EXPECT_EQ(chat().connections().size(), n);
    chat().setListening(true);
    ASSERT_TRUE(tokenArrives(n + 1));
    ASSERT_TRUE(pumpUntil([&] { return states.back(); }));
    EXPECT_EQ(chat().connection(n + 1)->received, token);
}

TEST_F(MyTcpClientThreaded, TheDefaultReconnectDelayIsThreeSeconds) {
    startClient(MyTcpClient::RECONNECT_DELAY_MS);
    ASSERT_TRUE(tokenArrives(1));
    const auto dropped = std::chrono::steady_clock::now();
    chat().closePlayer(player, ChatServer::Close::FIN);
    ASSERT_TRUE(tokenArrives(2, 6s));
    const auto waited = std::chrono::steady_clock::now() - dropped;
    EXPECT_GE(waited, 3'000ms);
    EXPECT_LE(waited, 4'000ms);
    EXPECT_EQ(chat().connection(2)->received, token);
}

TEST_F(MyTcpClientThreaded, SendingWhileDownWritesAndAnnouncesNothing) {
    startClient(300);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    chat().setListening(false);
    chat().closePlayer(player, ChatServer::Close::FIN);
    ASSERT_TRUE(announced(2));
    ASSERT_FALSE(client->isConnected());
    EXPECT_FALSE(client->sendMessage("{\"lost\":1}"));
    settle(100ms);  // shows nothing is announced: it would come within this
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    chat().setListening(true);
    ASSERT_TRUE(tokenArrives(2));
    settle(100ms);  // shows the lost message is not sent late: it would reach the server within this
    EXPECT_EQ(chat().connection(1)->received, token);
    EXPECT_EQ(chat().connection(2)->received, token);
}

TEST_F(MyTcpClientThreaded, PausedKeepsAnOpenConnectionButOpensNoNewOne) {
    startClient(100);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    eng->setPaused(true);
    settle(300ms);  // shows the paused client keeps its connection and announces nothing
    EXPECT_TRUE(chat().connection(1)->open);
    EXPECT_EQ(states, std::vector<bool>{true});

    chat().closePlayer(player, ChatServer::Close::FIN);
    ASSERT_TRUE(announced(2));
    settle(1s);  // shows no reconnect while paused: 1 s is ten reconnect delays
    EXPECT_EQ(chat().connections().size(), 1u);

    eng->setPaused(false);
    EXPECT_TRUE(chat().waitForConnection(2, 500ms));
    ASSERT_TRUE(tokenArrives(2));
}

TEST_F(MyTcpClientThreaded, NoConnectionWithDontKickUserOrWithoutAWorldToken) {
    EditorLogin::dontKickUser = true;
    startClient(100);
    client->sendMessage("{}");
    settle(300ms);  // shows no connection is made: one would reach the server within this
    EXPECT_TRUE(chat().connections().empty());
    EXPECT_TRUE(states.empty());
    eng->destroy(clientObject);
    eng->step(0);

    // No token: every attempt fails before connecting.
    EditorLogin::dontKickUser = false;
    joinWorld(std::nullopt);
    states.clear();
    startClient(100);
    ASSERT_TRUE(announced(2));
    EXPECT_EQ(states, (std::vector<bool>{false, false}));
    EXPECT_TRUE(chat().connections().empty());
}

TEST_F(MyTcpClientThreaded, DestroyingEndsAnyWaitAtOnceAndAnnouncesNothingAfter) {
    struct Case {
        const char* name;
        int64_t delayMs;
        std::function<void()> reach;  // brings the connected client where it is to be destroyed
    };
    const Case cases[] = {
        {"blocked read", MyTcpClient::RECONNECT_DELAY_MS, [] {}},
        {"back-off", MyTcpClient::RECONNECT_DELAY_MS,
         [&] {
             chat().closePlayer(player, ChatServer::Close::FIN);
             ASSERT_TRUE(pumpUntil([&] { return !states.back(); }));
         }},
        {"background poll", 50,
         [&] {
             eng->setPaused(true);
             chat().closePlayer(player, ChatServer::Close::FIN);
             ASSERT_TRUE(pumpUntil([&] { return !states.back(); }));
             settle(200ms);  // real time on purpose: the paused client reaches its background poll
         }},
    };
    size_t connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        startClient(c.delayMs);
        ASSERT_TRUE(tokenArrives(++connections));
        ASSERT_TRUE(announced(1));
        c.reach();
        const size_t announcedBefore = states.size();

        const auto t0 = std::chrono::steady_clock::now();
        eng->destroy(clientObject);
        eng->step(0);
        EXPECT_LE(std::chrono::steady_clock::now() - t0, 200ms);
        settle(300ms);  // shows nothing is announced nor connected after: it would come within this
        EXPECT_EQ(states.size(), announcedBefore);
        EXPECT_EQ(chat().connections().size(), connections);
        eng->setPaused(false);
    }
}

TEST_F(MyTcpClientThreaded, DestroyingEndsABlockedConnectAtOnce) {
    // A port whose accept queue is full: the kernel drops further handshakes, so a connect hangs.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(50ms);  // the fillers' handshakes complete and fill the accept queue
    joinWorld(token, ntohs(address.sin_port));
    startClient(MyTcpClient::RECONNECT_DELAY_MS);
    settle(300ms);  // shows the connect hangs: an answer or a failure would come within this
    EXPECT_TRUE(states.empty()) << "the connect is not blocked, so this shows nothing";

    const auto t0 = std::chrono::steady_clock::now();
    eng->destroy(clientObject);
    eng->step(0);
    EXPECT_LE(std::chrono::steady_clock::now() - t0, 200ms);
    settle(100ms);  // shows nothing is announced after: it would come within this
    EXPECT_TRUE(states.empty());
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST_F(MyTcpClientThreaded, LinesCutIntoTinyPiecesArriveWholeAndInOrder) {
    startClient(MyTcpClient::RECONNECT_DELAY_MS);
    ASSERT_TRUE(tokenArrives(1));
    chat().segmentWrites(7, 1, 7);
    std::vector<json> sent;
    // Fewer than the inbox holds: on a busy machine no frame may run until every line is in, and a
    // fuller inbox would drop the oldest.
    const auto count = static_cast<int>(MyTcpClient::MAX_QUEUED_LINES) * 4 / 5;
    for (int i = 0; i < count; ++i) {
        sent.push_back({{"type", 0},
                        {"receiver", -1},
                        {"text", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x99\x82 #" + std::to_string(i)}});
        ASSERT_EQ(chat().sendTo(player, sent.back()), 1u);
    }
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= sent.size(); }, 20s));
    EXPECT_EQ(messages, sent);
    EXPECT_EQ(states, std::vector<bool>{true});
}

TEST_F(MyTcpClientThreaded, TheTokenComesFirstOnEveryConnectionWhileSendsRaceTheDrops) {
    testing::internal::CaptureStderr();
    eng->app().isEditor = true;  // detailed logs on
    startClient(20);
    // A listener that sends as soon as it hears of a connection, and a thread that sends all along.
    engine::Event<bool>::Subscription onUp = client->onConnectionStateChange.subscribe([this](bool up) {
        if (up) client->sendMessage(json{{"type", 0}, {"receiver", -1}, {"text", "up"}}.dump());
    });
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int i = 0; !stop; ++i) {
            client->sendMessage(
                json{{"type", 0}, {"receiver", -1}, {"text", "loop " + std::to_string(i)}}.dump());
            std::this_thread::sleep_for(200us);  // a steady stream of sends, not a flood
        }
    });
    for (size_t n = 1; n <= 50; ++n) {
        ASSERT_TRUE(tokenArrives(n)) << n;
        chat().closeConnection(n, n % 2 ? ChatServer::Close::RST : ChatServer::Close::FIN);
    }
    ASSERT_TRUE(tokenArrives(51));
    settle(100ms);  // real time on purpose: the sends race on the last connection a while
    stop = true;
    sender.join();
    eng->destroy(clientObject);
    eng->step(0);

    const std::vector<testserver::ChatConnection> seen = chat().connections();
    ASSERT_EQ(seen.size(), 51u);
    size_t messagesSeen = 0;
    for (const auto& c : seen) {
        SCOPED_TRACE(c.index);
        ASSERT_EQ(c.received.substr(0, token.size()), token);
        EXPECT_EQ(c.player, player);
        const std::string_view rest = std::string_view(c.received).substr(token.size());
        const ChatServer::Split split = ChatServer::splitObjects(rest);
        EXPECT_FALSE(split.malformed);
        for (std::string_view m : split.objects) {
            const json v = json::parse(m, nullptr, false);
            EXPECT_TRUE(v.is_object() && v.contains("text")) << m;
        }
        messagesSeen += split.objects.size();
    }
    EXPECT_GT(messagesSeen, 51u);

    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(token), std::string::npos);
    for (const auto& r : reports()) EXPECT_EQ((r.type + r.message + r.where).find(token), std::string::npos);
    for (const auto& e : notices->errors) EXPECT_EQ(e.find(token), std::string::npos);
}

TEST_F(MyTcpClientThreaded, ASendNeverWaitsForAServerThatStopsReadingAFullQueueRefuses) {
    startClient(200);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    chat().setReading(false);
    // Far more than the socket buffers and the queue hold together.
    const std::string big = json{{"type", 0}, {"receiver", -1}, {"text", std::string(65'536, 'q')}}.dump();
    // On a thread of its own, so that a send that waits for the server fails the test instead of
    // hanging it: the count of sends taken before the first refusal (-1: none refused).
    auto sending = std::async(std::launch::async, [&] {
        for (int taken = 0; taken < 2'000; ++taken)
            if (!client->sendMessage(big)) return taken;
        return -1;
    });
    const bool returned = sending.wait_for(20s) == std::future_status::ready;
    if (!returned) chat().closeConnection(1, ChatServer::Close::RST);  // frees a stuck send
    const int taken = sending.get();
    ASSERT_TRUE(returned) << "a send waited for the server to read";
    ASSERT_GT(taken, 0) << "no send was refused, or none taken";
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(states, std::vector<bool>{true});

    // Reading again, the server gets every message that was taken, whole and in order, after the
    // token; then the channel takes messages again.
    chat().setReading(true);
    ASSERT_TRUE(chat().waitForBytes(1, token.size() + static_cast<size_t>(taken) * big.size(), 20s));
    const std::string received = chat().connection(1)->received;
    EXPECT_EQ(received.substr(0, token.size()), token);
    const ChatServer::Split split = ChatServer::splitObjects(std::string_view(received).substr(token.size()));
    EXPECT_FALSE(split.malformed);
    EXPECT_EQ(split.objects.size(), static_cast<size_t>(taken));
    EXPECT_TRUE(client->sendMessage("{\"type\":0,\"receiver\":-1,\"text\":\"again\"}"));
}

TEST_F(MyTcpClientThreaded, TheWorldsAddressMayBeAHostName) {
    joinWorld(token, 0, "localhost");
    startClient(200);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_EQ(chat().connection(1)->received, token);
}

TEST_F(MyTcpClientThreaded, EveryAttemptReadsTheWorldsPortAndTokenAgain) {
    // A port where nothing listens: the attempts fail.
    int closedPort = 0;
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        closedPort = ntohs(address.sin_port);
        ::close(s);
    }
    joinWorld(token, closedPort);
    startClient(50);
    ASSERT_TRUE(announced(2));
    EXPECT_EQ(states, (std::vector<bool>{false, false}));

    // Joined again, with the chat's port and a renewed token: the next attempt uses both.
    const std::string renewed = servers->accounts()->issueToken(player, 4'102'444'800'000);
    ASSERT_NE(renewed, token);
    joinWorld(renewed);
    ASSERT_TRUE(pumpUntil([&] {
        const auto c = chat().connection(1);
        return c && c->received.size() >= renewed.size();
    }));
    EXPECT_EQ(chat().connection(1)->received, renewed);
    EXPECT_EQ(chat().connection(1)->player, player);
    ASSERT_TRUE(pumpUntil([&] { return states.back(); }));
}

TEST_F(MyTcpClientThreaded, AFloodKeepsTheNewestLinesAndIsReportedOnce) {
    startClient(MyTcpClient::RECONNECT_DELAY_MS);
    ASSERT_TRUE(tokenArrives(1));
    ASSERT_TRUE(announced(1));
    constexpr size_t EXTRA = 100, TOTAL = MyTcpClient::MAX_QUEUED_LINES + EXTRA;
    std::string lines;
    for (size_t i = 0; i < TOTAL; ++i) lines += json{{"n", i}}.dump() + "\n";
    ASSERT_EQ(chat().sendRawTo(player, lines), 1u);
    // No frame runs meanwhile, so every line waits for the main thread until the oldest drop.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (client->droppedLineCount() < EXTRA && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);  // polls the drop count, 10 s at most
    ASSERT_EQ(client->droppedLineCount(), EXTRA);

    eng->step(0);
    ASSERT_EQ(messages.size(), MyTcpClient::MAX_QUEUED_LINES);
    EXPECT_EQ(messages.front(), json({{"n", EXTRA}}));
    EXPECT_EQ(messages.back(), json({{"n", TOTAL - 1}}));
    size_t floodReports = 0;
    for (const auto& r : reports())
        floodReports += r.message.find("the oldest are dropped") != std::string::npos;
    EXPECT_EQ(floodReports, 1u);
    EXPECT_EQ(states, std::vector<bool>{true});
}
