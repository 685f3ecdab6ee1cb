/*
 * Checks how crash reports, crash keys, analytics events and push tokens pass through the
 * reporting object to fake platform services. Reports made before the crash reporter is ready wait
 * in a capped queue and are flushed in order, while keys and events from that time are dropped.
 * The first fixture controls when the readiness check ends and with which result. The second adds
 * local main and world servers and follows a push token from the fake token service to the request
 * that registers it.
 */
#include "core/app/ReportingSetup.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "account/GameServerInstanceElement.h"
#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "platform/FakeAnalytics.h"
#include "platform/FakeCrashReporter.h"
#include "platform/FakePushToken.h"

using json = nlohmann::json;

namespace {

class ReportingTest : public AppFixture {
protected:
    // Looked up through G::S on each call, so it reaches the app that is running now, also after a
    // restart within a test.
    ReportingSetup& reporting() { return *G::S->reportingSetup; }
    void report(const std::string& message) { MyTaskManager::reportException(std::runtime_error(message)); }
    // Ends the pending check with the given result; the step then lets the app act on it. Use it
    // after startApp(false), which leaves the check open.
    void ready(bool available = true) {
        ASSERT_TRUE(fakes().crashReporter.finishCheck(available));
        eng->step(0);
    }
};

}  // namespace

TEST_F(ReportingTest, ReportsBeforeReadyArriveInOrder) {
    startApp(false);
    report("first");
    report("second");
    report("third");
    EXPECT_TRUE(fakes().crashReporter.reports().empty());
    EXPECT_EQ(reporting().queuedCount(), 3u);
    ready();
    EXPECT_EQ(reportMessages(), (std::vector<std::string>{"first", "second", "third"}));
    // The type comes from the exception that was reported, and it survives the time in the queue.
    EXPECT_EQ(fakes().crashReporter.reports().at(0).type, "std::runtime_error");
    EXPECT_EQ(reporting().queuedCount(), 0u);
    report("fourth");
    EXPECT_EQ(reportMessages().back(), "fourth");
    // The language key is there without the test setting it, so the app sets it itself.
    EXPECT_EQ(std::get<std::string>(fakes().crashReporter.keys().at("language")), "English");
}

TEST_F(ReportingTest, QueueBeforeReadyIsCapped) {
    startApp(false);
    // 105 reports meet a limit of 100: reports 0 to 99 stay and the 5 newest are dropped. The
    // flush sends the 100 and then one summary of the loss, 101 messages in all.
    for (int i = 0; i < 105; ++i) report("report " + std::to_string(i));
    EXPECT_EQ(reporting().queuedCount(), ReportingSetup::maxQueued);
    EXPECT_EQ(reporting().droppedCount(), 5u);
    ready();
    const auto messages = reportMessages();
    ASSERT_EQ(messages.size(), 101u);
    EXPECT_EQ(messages.front(), "report 0");
    EXPECT_EQ(messages[99], "report 99");
    EXPECT_EQ(messages.back(), "5 crash reports were dropped before the crash reporter was ready");
}

TEST_F(ReportingTest, KeysAndEventsBeforeReadyAreDropped) {
    startApp(false);
    reporting().setCrashKey("WorldId", "12");
    reporting().logEvent("upgradeBuilding", {{"type", std::string("FARM")}, {"lvl", int64_t{2}}});
    ready();
    EXPECT_EQ(fakes().crashReporter.keys().count("WorldId"), 0u);
    EXPECT_TRUE(fakes().analytics.events().empty()) << "events logged before ready are not sent later";

    // The same calls as before, now after ready, show that timing alone decided whether they got
    // through.
    reporting().setCrashKey("WorldId", "12");
    reporting().logEvent("upgradeBuilding", {{"type", std::string("FARM")}, {"lvl", int64_t{2}}});
    reporting().logEvent("equipItem");
    EXPECT_EQ(std::get<std::string>(fakes().crashReporter.keys().at("WorldId")), "12");
    ASSERT_EQ(fakes().analytics.events().size(), 2u);
    EXPECT_EQ(fakes().analytics.events()[0],
              (platform::FakeAnalytics::Event{"upgradeBuilding",
                                              {{"type", std::string("FARM")}, {"lvl", int64_t{2}}}}));
    EXPECT_EQ(fakes().analytics.events()[1].name, "equipItem");
}

TEST_F(ReportingTest, SceneKeyFollowsTheActiveScene) {
    startApp();
    eng->registerScene("ServerSelectScene", [](engine::Engine&) {});
    eng->loadScene("ServerSelectScene");
    // The scene change takes effect in a step, and the key is read after it.
    eng->step(0);
    EXPECT_EQ(std::get<std::string>(fakes().crashReporter.keys().at("Scene")), "ServerSelectScene");
}

TEST_F(ReportingTest, UnavailableSdkKeepsReportsQueuedAndNeverThrows) {
    startApp(false);
    // The check ends with "unavailable", which is not the same as still pending: the report stays
    // queued and there is no reporting app to hand out.
    ready(false);
    report("kept");
    reporting().logEvent("openChest");
    EXPECT_TRUE(fakes().crashReporter.reports().empty());
    EXPECT_EQ(reporting().queuedCount(), 1u);
    EXPECT_EQ(ReportingSetup::app(), nullptr);
    EXPECT_TRUE(fakes().pushToken.started()) << "the token service starts either way";
}

TEST_F(ReportingTest, FailingSdkIsSwallowed) {
    startApp();
    fakes().crashReporter.setThrowing(true);
    // A report that fails while being sent is lost, not queued again, which is why the list at the
    // end holds "after" alone.
    EXPECT_NO_THROW(report("lost"));
    EXPECT_NO_THROW(reporting().setCrashKey("Scene", "x"));
    fakes().crashReporter.setThrowing(false);
    report("after");
    EXPECT_EQ(reportMessages(), std::vector<std::string>{"after"});
}

// 4 threads with 20 reports each make 80, below the queue limit of 100, so none may be dropped
// even if all of them arrive before ready. Raising either number past that limit would break the
// counts.
TEST_F(ReportingTest, ReportsFromManyThreadsAreNeitherLostNorDoubledThreaded) {
    startApp(false);
    constexpr int perThread = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                G::S->reportingSetup->logException(
                    std::runtime_error(std::to_string(t) + "-" + std::to_string(i)));
        });
    }
    // Ready arrives while the threads may still be reporting, so some reports can go through the
    // queue and others directly.
    fakes().crashReporter.finishCheck(true);
    eng->step(0);
    // All threads must have ended before the messages are counted, and they use G::S, so the app
    // has to outlive them.
    for (auto& th : threads) th.join();
    const auto messages = reportMessages();
    EXPECT_EQ(messages.size(), 4u * perThread);
    // The total shows that nothing was lost; the set of distinct texts shows that nothing was sent
    // twice.
    EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), 4u * perThread);
}

// Starts both local servers and gives them an answer for setFCMToken before the app starts, so no
// registration can meet a server without a handler. No world is joined yet; tests that need one
// call joinWorld().
class ReportingPushToken : public ReportingTest {
protected:
    void SetUp() override {
        ReportingTest::SetUp();
        startServers();
        for (auto* server : {&servers->mainServer(), &servers->worldServer()})
            server->handle("setFCMToken", [](const testserver::RecordedRequest&) {
                return testserver::Reply{200, ""};
            });
        startApp();
    }
    // Points the network layer at the local world server. The token given here is the one expected
    // later in the Authorization header.
    void joinWorld() {
        GameServerInstanceElement::GameServerInstance world;
        world.id = 3;
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        G::S->networkManager->setGameServer(world, std::string("world-token"));
    }
    // Counts add up over the test, so a second registration is awaited with 2, not with 1 again.
    bool bothGot(size_t n) {
        return servers->mainServer().requestCount("setFCMToken") >= n &&
               servers->worldServer().requestCount("setFCMToken") >= n;
    }
    // Needs at least one recorded request, so wait for one before calling it.
    std::string lastBody(testserver::TestServer& s) { return s.requests("setFCMToken").back().body; }
};

TEST_F(ReportingPushToken, WorldLoadBeforeTheFirstTokenRegistersWhenItArrives) {
    joinWorld();
    // With no token yet the request stays open, and the token's arrival below completes it without
    // a second call.
    reporting().reqPushTokenSet();
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("setFCMToken"), 0u);

    fakes().pushToken.issueToken("token-1");
    ASSERT_TRUE(pumpUntil([&] { return bothGot(1); }));
    EXPECT_EQ(lastBody(servers->mainServer()), R"({"Item1":"token-1"})");
    EXPECT_EQ(lastBody(servers->worldServer()), R"({"Item1":"token-1"})");
    EXPECT_EQ(servers->worldServer().requests("setFCMToken").back().header("Authorization"),
              "Bearer world-token");

    // A new token later in the run is registered again, without a new world load.
    fakes().pushToken.issueToken("token-2");
    ASSERT_TRUE(pumpUntil([&] { return bothGot(2); }));
    EXPECT_EQ(lastBody(servers->mainServer()), R"({"Item1":"token-2"})");
    EXPECT_EQ(lastBody(servers->worldServer()), R"({"Item1":"token-2"})");
}

TEST_F(ReportingPushToken, TokenBeforeTheRequestIsSentAtOnceAndFailuresAreReported) {
    // A token alone sends nothing; it takes a request for it as well.
    fakes().pushToken.issueToken("early");
    eng->step(0);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("setFCMToken"), 0u) << "nobody asked yet";

    // No world joined: the main server still gets the token, the world request is reported.
    reporting().reqPushTokenSet();
    ASSERT_TRUE(pumpUntil([&] { return servers->mainServer().requestCount("setFCMToken") == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("NO WORLD JOINED") == 1; }));

    // A token service that fails: reported, nothing sent.
    joinWorld();
    fakes().pushToken.failRequests("service down");
    reporting().reqPushTokenSet();
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("service down") == 1; }));
    settle();  // shows nothing more is sent: a further request would reach the server within this
    // The count is still 1 from the registration above, so the failed token request added nothing.
    EXPECT_EQ(servers->mainServer().requestCount("setFCMToken"), 1u);
}

TEST_F(ReportingPushToken, AnAppThatWentWhileTheTokenWasFetchedRegistersNothing) {
    joinWorld();
    fakes().pushToken.issueToken("token-1");
    eng->step(0);
    // Holding the answers keeps the task suspended at the token fetch; the wait below makes sure
    // it got that far before the app goes.
    fakes().pushToken.holdRequests(true);
    reporting().reqPushTokenSet();
    ASSERT_TRUE(pumpUntil([&] { return fakes().pushToken.requestCount() == 1; }));

    // The app goes while the task waits for the token, and a new one comes up with its own request
    // layer before the token arrives.
    eng.reset();
    eng = std::make_unique<engine::Engine>();
    eng->app().persistentDataPath = dataFolder.string();
    // The new app joins a world too, so a stale task that picked up the new request layer could
    // really send, and the zero counts below mean something.
    startApp();
    joinWorld();
    // Exactly one held request is answered: the one from the app that is gone.
    EXPECT_EQ(fakes().pushToken.answerHeld(), 1u);
    settle(std::chrono::milliseconds(300));  // long enough for a stale task to reach a local server
    EXPECT_EQ(servers->mainServer().requestCount("setFCMToken"), 0u);
    EXPECT_EQ(servers->worldServer().requestCount("setFCMToken"), 0u);
    // The old task must also end quietly, without reporting a failed registration in the new app.
    EXPECT_EQ(reportsContaining("setFCMToken"), 0u);
}
