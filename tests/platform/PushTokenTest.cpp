/*
 * Checks how a push token is derived, announced and fetched. Tokens reach the app in two ways:
 * subscribers of tokenReceived() hear of them, and requestToken() answers a callback with a token
 * or an error. The desktop service computes its token from the device id, while the fake one is
 * told by the test when to issue, fail or hold back. The last test sends requests from several
 * threads before answering them together.
 */
#include "platform/PushToken.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/DesktopPushToken.h"
#include "platform/FakePushToken.h"

namespace platform {
namespace {

PushToken::Fetch fetchNow(PushToken& service) {
    // The preset error makes a request that got no answer look like a failure. The callback writes
    // to this local variable, so the helper must not be used while requests are held: a later
    // answer would write to a variable that is gone.
    PushToken::Fetch got{{}, "not answered"};
    service.requestToken([&](const PushToken::Fetch& f) { got = f; });
    return got;
}

TEST(PlatformDesktopPushToken, TokenIsStablePerDeviceAndKnown) {
    // 64-bit FNV-1a of "a" is af63dc4c8601ec8c: the token must not change between builds.
    EXPECT_EQ(DesktopPushToken::tokenFor("a"), "desktop-af63dc4c8601ec8c");
    EXPECT_EQ(DesktopPushToken::tokenFor("device-1"), DesktopPushToken::tokenFor("device-1"));
    EXPECT_NE(DesktopPushToken::tokenFor("device-1"), DesktopPushToken::tokenFor("device-2"));
    // The device id itself must not be readable in the token.
    EXPECT_EQ(DesktopPushToken::tokenFor("device-1").find("device-1"), std::string::npos);
    EXPECT_EQ(DesktopPushToken::tokenFor(""), "");
}

TEST(PlatformDesktopPushToken, StartRaisesTheTokenOnceAndRequestsGetIt) {
    DesktopPushToken service("device-1");
    std::vector<std::string> received;
    auto sub = service.tokenReceived().subscribe([&](const std::string& t) { received.push_back(t); });

    service.start();
    // The second start must not raise the token again, so one entry is expected below.
    service.start();

    const std::string want = DesktopPushToken::tokenFor("device-1");
    EXPECT_EQ(received, std::vector<std::string>{want});
    auto got = fetchNow(service);
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.token, want);
}

TEST(PlatformDesktopPushToken, DeviceWithoutIdGetsNoToken) {
    DesktopPushToken service("");
    int received = 0;
    auto sub = service.tokenReceived().subscribe([&](const std::string&) { ++received; });
    service.start();
    EXPECT_EQ(received, 0);
    auto got = fetchNow(service);
    EXPECT_FALSE(got.ok());
    EXPECT_TRUE(got.token.empty());
}

TEST(PlatformFakePushToken, IsScriptedByTheTest) {
    FakePushToken service;
    std::vector<std::string> received;
    auto sub = service.tokenReceived().subscribe([&](const std::string& t) { received.push_back(t); });

    service.start();
    EXPECT_TRUE(service.started());
    EXPECT_FALSE(fetchNow(service).ok()) << "no token issued yet";

    service.issueToken("tok-1");
    service.issueToken("tok-2");  // a new token later in the run is raised again
    EXPECT_EQ(received, (std::vector<std::string>{"tok-1", "tok-2"}));
    EXPECT_EQ(fetchNow(service).token, "tok-2");

    service.failRequests("service unavailable");
    auto failed = fetchNow(service);
    EXPECT_EQ(failed.error, "service unavailable");
    EXPECT_TRUE(failed.token.empty());
    service.failRequests("");

    service.holdRequests(true);
    bool answered = false;
    service.requestToken([&](const PushToken::Fetch& f) { answered = f.ok() && f.token == "tok-2"; });
    EXPECT_FALSE(answered);
    EXPECT_EQ(service.answerHeld(), 1u);
    EXPECT_TRUE(answered);
    // Three calls of fetchNow and the held request make 4; the failed ones count too.
    EXPECT_EQ(service.requestCount(), 4);
}

TEST(PlatformFakePushTokenThreaded, HeldRequestsFromPoolThreadsAreAllAnswered) {
    FakePushToken service;
    service.issueToken("tok");
    service.holdRequests(true);
    std::atomic<int> answered{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < 4; ++i) {
        pool.emplace_back([&] {
            service.requestToken([&](const PushToken::Fetch& f) {
                if (f.token == "tok") ++answered;
            });
        });
    }
    // Joining first makes sure that all four requests have been made before they are counted and
    // answered. The answers are then given from this thread, after the pool threads have ended.
    for (auto& t : pool) t.join();
    EXPECT_EQ(service.requestCount(), 4);
    EXPECT_EQ(service.answerHeld(), 4u);
    EXPECT_EQ(answered.load(), 4);
}

}  // namespace
}  // namespace platform
