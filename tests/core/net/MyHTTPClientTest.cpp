/*
 * Checks the HTTPS client against a local test server with its own certificate authority. A
 * request without a body goes out as GET, one with a body as POST, and any HTTP status comes back
 * as an answer; when no answer arrives, the code is -1 and a failure text says why. The server
 * records what it receives, so the tests compare both ends. Several tests stop the server or
 * dispose of the client, and the order of steps matters there.
 */
#include "core/net/MyHTTPClient.h"

#include <gtest/gtest.h>

#include "testserver/Certificates.h"
#include "testserver/TestServer.h"

using testserver::RecordedRequest;
using testserver::Reply;
using testserver::RouteScript;

namespace {

class MyHTTPClientThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        server.handle("echo", [](const RecordedRequest& r) { return Reply{200, r.body}; });
        server.start();
    }
    MyHTTPClient::Options trusting(const testserver::Certificates& c) const {
        // The short time limits keep a failing test from hanging: two seconds to connect, five for
        // the whole request.
        MyHTTPClient::Options o;
        o.caFile = c.caFile().string();
        o.connectTimeoutMs = 2'000;
        o.totalTimeoutMs = 5'000;
        return o;
    }
    // The port is known once the server runs, so this must be called after start.
    std::string base() const { return "https://127.0.0.1:" + std::to_string(server.port()) + "/api/"; }

    // Declared before server, which is built from it; members are built in this order and
    // destroyed in reverse.
    testserver::Certificates certs;
    testserver::TestServer server{"main", certs};
};

}  // namespace

TEST_F(MyHTTPClientThreaded, GetCarriesNoBodyAndTheBearerHeaderOnlyOnceSet) {
    MyHTTPClient client(base(), trusting(certs));
    const struct {
        const char* what;
        std::function<void()> set;
        std::optional<std::string> header;
    } steps[] = {
        {"before any token", [] {}, std::nullopt},
        {"token set", [&] { client.setAuth("abc.def"); }, "Bearer abc.def"},
        {"token cleared", [&] { client.setAuth(std::nullopt); }, "Bearer"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.set();
        // Drops the request of the previous step, so that index 0 below is the one just sent.
        server.clearRequests();
        const WebanswerSmall a = client.request("open/getConfig", std::nullopt);
        EXPECT_EQ(a.responseCode, 404);  // no handler: every status is an answer at this level
        EXPECT_EQ(a.route, "open/getConfig");
        ASSERT_EQ(server.requests().size(), 1u);
        const RecordedRequest r = server.requests()[0];
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(r.header("Content-Type"), std::nullopt);
        EXPECT_EQ(r.header("Accept"), std::nullopt);
        EXPECT_EQ(r.header("Authorization"), s.header);
    }
}

TEST_F(MyHTTPClientThreaded, PostSendsTheBodyByteExactAsUtf8Json) {
    MyHTTPClient client(base(), trusting(certs));
    const std::string body = "{\"Item1\":5}";
    const WebanswerSmall a = client.request("echo", body);
    EXPECT_EQ(a.responseCode, 200);
    EXPECT_EQ(a.text, body);
    const RecordedRequest r = server.requests("echo").at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    // With an Expect header the client would wait for a go-ahead before sending the body.
    EXPECT_EQ(r.header("Expect"), std::nullopt);

    // Characters of two and three bytes show that the body is neither re-encoded nor escaped on
    // its way there and back.
    const std::string unicode = "{\"Item1\":\"Grüße 東京\"}";
    EXPECT_EQ(client.request("echo", unicode).text, unicode);
    EXPECT_EQ(server.requests("echo").at(1).body, unicode);
}

TEST_F(MyHTTPClientThreaded, StatusesAndBodiesComeBackAsTheyAre) {
    MyHTTPClient client(base(), trusting(certs));
    // Each script serves one request, in the order given, so the same route answers 500 first and
    // 429 next.
    server.script("a", RouteScript::answer(500, "broken").count(1));
    server.script("a", RouteScript::answer(429, "").count(1));
    const WebanswerSmall first = client.request("a", std::nullopt);
    EXPECT_EQ(first.responseCode, 500);
    EXPECT_EQ(first.text, "broken");
    const WebanswerSmall second = client.request("a", std::nullopt);
    EXPECT_EQ(second.responseCode, 429);
    // An empty body is an empty text; a missing text is kept for the case that no answer came.
    EXPECT_EQ(second.text, "");
}

TEST_F(MyHTTPClientThreaded, TextIsDecodedByTheDeclaredCharacterSet) {
    MyHTTPClient client(base(), trusting(certs));
    // FC and DF are ü and ß in ISO-8859-1 but not valid UTF-8 here, so the expected text appears
    // only if the declared character set is used. The literal is split because the e would be read
    // as another hex digit of \xDF.
    RouteScript latin = RouteScript::answer(200,
                                            "\"Gr\xFC\xDF"
                                            "e\"");
    latin.contentType = "application/json; charset=ISO-8859-1";
    server.script("latin", latin);
    EXPECT_EQ(client.request("latin", std::nullopt).text, "\"Grüße\"");
}

TEST_F(MyHTTPClientThreaded, TransportFailuresAreTheNoAnswer) {
    MyHTTPClient client(base(), trusting(certs));
    server.script("dropped", RouteScript::drop());
    const WebanswerSmall dropped = client.request("dropped", std::nullopt);
    EXPECT_EQ(dropped.responseCode, -1);
    EXPECT_EQ(dropped.text, std::nullopt);

    // Kept so that the server can return on the same port; the client holds a fixed base address
    // and would not find it elsewhere.
    const int port = server.port();
    server.stop();
    EXPECT_EQ(client.request("echo", std::nullopt).responseCode, -1);  // connection refused
    server.start(port);
    EXPECT_EQ(client.request("echo", std::nullopt).responseCode, 200);

    // The ending .invalid is reserved and never resolves, so this fails at the name lookup.
    MyHTTPClient nowhere("https://no-such-host.invalid:8090/api/", trusting(certs));
    EXPECT_EQ(nowhere.request("echo", std::nullopt).responseCode, -1);
}

TEST_F(MyHTTPClientThreaded, ACertificateFromAnotherAuthorityIsRefused) {
    // A second set of certificates has its own authority, which did not sign the one the server
    // shows.
    testserver::Certificates strangers;
    MyHTTPClient trustsStrangers(base(), trusting(strangers));
    EXPECT_EQ(trustsStrangers.request("echo", "{}").responseCode, -1);

    MyHTTPClient::Options systemRoots;  // the machine's trust store knows nothing of the local CA
    systemRoots.connectTimeoutMs = 2'000;
    MyHTTPClient plain(base(), systemRoots);
    EXPECT_EQ(plain.request("echo", "{}").responseCode, -1);
    // Must come before the request by name below, which does reach echo.
    EXPECT_TRUE(server.requests("echo").empty());  // no request got past the handshake

    MyHTTPClient byName("https://localhost:" + std::to_string(server.port()) + "/api/", trusting(certs));
    EXPECT_EQ(byName.request("echo", "{}").responseCode, 200);
}

TEST_F(MyHTTPClientThreaded, DisposedClientAnswersNoAnswer) {
    MyHTTPClient client(base(), trusting(certs));
    server.script("slow", RouteScript::answer(200, "late").after(3'000));
    // Disposing waits until the server has the request, so it hits a call that is under way and
    // not one yet to start.
    std::thread disposer([&] {
        server.waitForRequests("slow", 1, std::chrono::seconds(5));
        client.Dispose();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.request("slow", std::nullopt).responseCode, -1);
    // The answer would take 3,000 ms and the time limit is 5,000 ms, so returning sooner shows
    // that Dispose ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2'900));
    disposer.join();
    // Disposing is final: a later request gets no answer either, although the server is still
    // running.
    EXPECT_EQ(client.request("echo", std::nullopt).responseCode, -1);
}

TEST_F(MyHTTPClientThreaded, ANoAnswerSaysWhyInTheTransferLibrarysWords) {
    MyHTTPClient::Options systemRoots;  // the machine's trust store knows nothing of the local CA
    systemRoots.connectTimeoutMs = 2'000;
    MyHTTPClient::Options missingRoots = trusting(certs);
    missingRoots.caFile = "/no/such/roots.pem";
    struct Case {
        const char* what;
        MyHTTPClient::Options options;
        const char* failureStart;
    };
    const Case cases[] = {
        {"answered", trusting(certs), ""},
        {"unknown authority", systemRoots, "SSL certificate problem: unable to get local issuer certificate"},
        {"no roots file", missingRoots, "error setting certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MyHTTPClient client(base(), c.options);
        const WebanswerSmall a = client.request("echo", "{}");
        // An empty failureStart marks the case that is answered; its first character is the
        // terminating zero, so 200 is expected.
        EXPECT_EQ(a.responseCode, *c.failureStart ? -1 : 200);
        // Searching backwards from position 0 can match at the start alone, so this tests the
        // beginning and leaves the rest of the message open.
        EXPECT_EQ(a.failure.rfind(c.failureStart, 0), 0u) << a.failure;
    }

    // Built while the server still runs, because base() asks it for its port.
    MyHTTPClient client(base(), trusting(certs));
    server.stop();
    const WebanswerSmall refused = client.request("echo", std::nullopt);
    EXPECT_EQ(refused.responseCode, -1);
    EXPECT_EQ(refused.failure.rfind("Failed to connect to 127.0.0.1 port ", 0), 0u) << refused.failure;
}
