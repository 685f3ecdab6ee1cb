/*
 * Runs a ChatServer and talks to it over real connections, with ChatTestClient in the role of the
 * players. The fixture starts the server with a fixed verifier, clock and round, so relayed
 * messages can be compared exactly. A client sends its token first; once the server has matched it
 * to a player, its messages are relayed to everyone, to an alliance or to one player. Connections
 * are numbered from 1 in the order they are made, and the tests use these numbers to look at or
 * close one of them. Splitting the byte stream into objects is tested without a running server.
 */
#include "testserver/ChatServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "testserver/ChatTestClient.h"

using nlohmann::json;
using namespace std::chrono_literals;
using testserver::ChatServer;
using testserver::ChatTestClient;

namespace {

// Tokens "token-<id>" verify as player <id>.
class ChatServerThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        server.setVerifier([](std::string_view token) -> std::optional<int64_t> {
            // "token-" without digits has size 6 and is refused here, because stoll would throw on
            // the empty rest.
            if (token.rfind("token-", 0) != 0 || token.size() == 6) return std::nullopt;
            // Every character after the prefix must be a digit, so a token with message bytes
            // stuck to it does not verify.
            for (char c : token.substr(6))
                if (c < '0' || c > '9') return std::nullopt;
            return std::stoll(std::string(token.substr(6)));
        });
        // Fixed values let the tests check the exact timestamp and round that the server writes.
        server.setClock([] { return int64_t{1'767'225'600'000}; });
        server.setRound([] { return 6; });
        server.start();
    }

    // A connected test client whose token the server has taken, so that what it sends next counts.
    std::unique_ptr<ChatTestClient> join(int64_t player) {
        auto c = std::make_unique<ChatTestClient>(server.port(), "token-" + std::to_string(player));
        // Matches the server's own count of connections. A test that connects a client without
        // join has to adjust joined before it calls join again.
        const size_t index = ++joined;
        EXPECT_TRUE(server.waitForConnection(index, 2s));
        for (int i = 0; i < 2000 && !server.connection(index)->player; ++i) std::this_thread::sleep_for(5ms);  // polls, 10 s at most
        EXPECT_EQ(server.connection(index)->player, player);
        return c;
    }

    // Receiver -1 addresses everyone, -2 the sender's alliance, and a player's id that player
    // alone. Timestamp and round can stay 0, since the server sets its own.
    static json msg(int64_t receiver, const std::string& text, int64_t sender = 0) {
        return {{"type", 0},        {"timestamp", 0},       {"round", 0},
                {"sender", sender}, {"receiver", receiver}, {"text", text}};
    }

    ChatServer server;
    size_t joined = 0;
};

}  // namespace

TEST(ChatServerSplit, CutsConcatenatedObjects) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> objects;
        size_t consumed;
        bool malformed;
    };
    // Consumed counts the bytes that are finished with, including white space: 7 + 9 = 16 for the
    // first case. An incomplete object stays unconsumed, so 7 remains the count until more bytes
    // come. At the x splitting stops, and the {} behind it is not returned.
    const Case cases[] = {
        {"two objects", R"({"a":1}{"b":[2]})", {R"({"a":1})", R"({"b":[2]})"}, 16, false},
        {"braces inside strings", R"({"t":"}{\"}"}{})", {R"({"t":"}{\"}"})", "{}"}, 15, false},
        {"an incomplete tail waits", R"({"a":1}{"b":)", {R"({"a":1})"}, 7, false},
        {"white space between", " {}\r\n{} ", {"{}", "{}"}, 8, false},
        {"not an object", R"({}x{})", {"{}"}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatServer::Split s = ChatServer::splitObjects(c.bytes);
        EXPECT_EQ(std::vector<std::string>(s.objects.begin(), s.objects.end()), c.objects);
        EXPECT_EQ(s.consumed, c.consumed);
        EXPECT_EQ(s.malformed, c.malformed);
    }
}

TEST_F(ChatServerThreaded, RelaysToEveryoneTheAllianceOrTheAddresseeAndBack) {
    server.setAlliance(1, 50);
    server.setAlliance(2, 50);
    server.setAlliance(3, 60);
    auto a = join(1), b = join(2), c = join(3);

    // The sender is the token's player whatever the message says; time and round are the server's.
    a->send(msg(-1, "hello all", 99));
    for (ChatTestClient* to : {a.get(), b.get(), c.get()}) {
        const auto line = to->readLine(2s);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->at("text"), "hello all");
        EXPECT_EQ(line->at("sender"), 1);
        EXPECT_EQ(line->at("timestamp"), 1'767'225'600'000);
        EXPECT_EQ(line->at("round"), 6);
    }

    // Player 3 is in another alliance. That it got nothing shows further down, where the next line
    // it reads is its own private message.
    b->send(msg(-2, "alliance"));
    // If no line comes in time, value is called on a null json and throws, which ends the test
    // here.
    EXPECT_EQ(a->readLine(2s).value_or(json()).value("text", ""), "alliance");
    EXPECT_EQ(b->readLine(2s).value_or(json()).value("text", ""), "alliance");

    c->send(msg(1, "private"));
    EXPECT_EQ(a->readLine(2s).value_or(json()).value("text", ""), "private");
    EXPECT_EQ(c->readLine(2s).value_or(json()).value("text", ""), "private");

    // A client's control message (duplicate login) reaches nobody.
    json control = msg(-1, "forged control");
    control["type"] = 3;
    a->send(control);
    // Sent on the same connection after the control message, so a relayed control would be read
    // before this one and fail the comparison.
    a->send(msg(-1, "after"));
    for (ChatTestClient* to : {a.get(), b.get(), c.get()})
        EXPECT_EQ(to->readLine(2s).value_or(json()).value("text", ""), "after");
    EXPECT_FALSE(b->readLine(100ms));  // b saw nothing of c's private message nor of the control

    // A ping keeps its tile and names nothing on it.
    json ping = msg(-1, "Ping");
    ping["ping"] = {{"pos", "12-7"}, {"playerId", 0}, {"entityType", 0}, {"entityLevel", 0}};
    c->send(ping);
    const auto pinged = c->readLine(2s);
    ASSERT_TRUE(pinged);
    EXPECT_EQ(pinged->at("ping"),
              json({{"pos", "12-7"}, {"playerId", -2}, {"entityType", 0}, {"entityLevel", 0}}));
}

TEST_F(ChatServerThreaded, TheTokenEndsAtTheFirstBraceOrOnceItVerifies) {
    // The token and a message in one write.
    ChatTestClient first(server.port(), "token-4{\"type\":0,\"receiver\":-1,\"text\":\"x\"}");
    EXPECT_EQ(first.readLine(2s).value_or(json()).value("text", ""), "x");
    // The first client was made without join, so the count is set by hand; the next join then
    // waits for connection 2.
    joined = 1;

    // A token that verifies before anything follows it.
    auto second = join(5);
    second->sendRaw("ab");  // no object: skipped
    second->send(msg(-1, "y"));
    EXPECT_EQ(second->readLine(2s).value_or(json()).value("sender", 0), 5);

    // A bad token closes, and records what came.
    ChatTestClient bad(server.port(), "forged{}");
    EXPECT_TRUE(bad.closedWithin(2s));
    EXPECT_EQ(server.connection(3)->received, "forged{}");
    EXPECT_FALSE(server.connection(3)->player);
    // The refused connection counts among the three but not among the identified.
    EXPECT_EQ(server.summary(), "3 connections, 2 identified (player 4: 1, player 5: 1)");
}

// Players are addressed by id and connections by number; the send and close calls return how many
// connections they reached.
TEST_F(ChatServerThreaded, ControlsRawBytesCloseAndListening) {
    auto a = join(7);
    EXPECT_EQ(server.sendRawTo(7, "{\"v\":1}\nnot json\n"), 1u);
    EXPECT_EQ(a->readLine(2s), json({{"v", 1}}));
    // The second line is not JSON, so readLine yields nothing for it.
    EXPECT_FALSE(a->readLine(2s));
    EXPECT_EQ(server.closePlayer(7, ChatServer::Close::FIN), 1u);
    EXPECT_TRUE(a->closedWithin(2s));

    server.setListening(false);
    // The failed attempt never becomes a connection, so the next client is number 2, as join
    // expects.
    EXPECT_THROW(ChatTestClient(server.port(), "token-8"), std::runtime_error);
    server.setListening(true);
    auto b = join(8);
    EXPECT_EQ(server.closeConnection(2, ChatServer::Close::RST), 1u);
    EXPECT_TRUE(b->closedWithin(2s));
    // The entry of a closed connection can still be looked up.
    EXPECT_FALSE(server.connection(2)->open);
}
