/*
 * Builds a small client app that talks to servers on this machine and takes it down again. SetUp
 * works from the outside in: servers, platform doubles, network settings, then the engine with the
 * app object, because each step needs what the earlier ones made. TearDown goes the opposite way.
 * The waiting helpers pass this fixture's engine on to FramePump, and the rest move the clock,
 * create askers or read the recorded crash reports.
 */
#include "support/LocalServerFixture.h"
#include "support/FramePump.h"

#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "platform/FakeCrashReporter.h"

void LocalServerFixture::SetUp() {
    servers = std::make_unique<testserver::LocalServers>();
    doubles = std::make_unique<platform::Platform>(platform::Platform::testDoubles());
    // Refers to the platform object above, so it has to be released before that object is.
    useDoubles = std::make_unique<platform::Platform::Use>(*doubles);

    // Filled from the running servers, whose port and certificate file are known just now, and set
    // before the NetworkManager component is created below.
    NetworkManager::Settings settings;
    settings.mainServerHost = "127.0.0.1";
    settings.mainServerPort = servers->mainServer().port();
    settings.client.caFile = servers->caFile().string();
    // A connection attempt may take 2 s and a request 10 s, both shorter than the 30 s the waiting
    // helpers allow by default.
    settings.client.connectTimeoutMs = 2'000;
    settings.client.totalTimeoutMs = 10'000;
    NetworkManager::setSettings(settings);

    eng = std::make_unique<engine::Engine>();
    engine::GameObject* keep = eng->createObject("KeepAlive_G");
    // The object stays inactive while its components are added and G's pointers are filled, and is
    // switched on when they are complete. Activating it earlier would expose a G with null
    // managers.
    keep->setActive(false);
    g = keep->addComponent<G>();
    tasks = keep->addComponent<MyTaskManager>();
    auto* reporting = keep->addComponent<ReportingSetup>();
    net = keep->addComponent<NetworkManager>();
    notices = keep->addComponent<RecordingNotices>();
    g->myTaskManager = tasks;
    g->reportingSetup = reporting;
    g->networkManager = net;
    eng->dontDestroyOnLoad(keep);
    keep->setActive(true);
    net->setNotices(notices, notices->lifeToken());
    // The crash reporter's dependency check ends at once, so reports arrive as they are made.
    doubles->doubles().crashReporter.finishCheck(true);
    // One frame without engine time, so the test body starts after the app object's first frame
    // with the clock unmoved.
    eng->step(0);
}

// The engine goes first, while the doubles and servers its components use still exist. From then
// on g, tasks, net and notices dangle, since they point to components of that engine.
void LocalServerFixture::TearDown() {
    eng.reset();
    useDoubles.reset();
    doubles.reset();
    servers.reset();
}

bool LocalServerFixture::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return FramePump::until(*eng, done, timeout);
}

testing::AssertionResult LocalServerFixture::waitFor(const std::string& what,
                                                     const std::function<bool()>& done,
                                                     std::chrono::milliseconds timeout) {
    return FramePump::waitFor(*eng, what, done, timeout);
}

testing::AssertionResult LocalServerFixture::waitForAnswersHandled(std::chrono::milliseconds timeout) {
    return FramePump::waitForAnswersHandled(*eng, timeout);
}

testing::AssertionResult LocalServerFixture::waitForAnswers(testserver::TestServer& server,
                                                            const std::string& route, size_t n,
                                                            std::chrono::milliseconds timeout) {
    return FramePump::waitForAnswers(*eng, server, route, n, timeout);
}

void LocalServerFixture::settle(std::chrono::milliseconds total) {
    FramePump::settle(*eng, total);
}

void LocalServerFixture::stepMs(int64_t ms) {
    // The clock moves in whole milliseconds and the frame adds nothing, so no rounding from
    // seconds in a float creeps in.
    eng->advanceClock(ms);
    eng->step(0);
}

// The engine owns the asker; the returned pointer must not be used after TearDown.
Asker* LocalServerFixture::newAsker(const std::string& name) {
    return eng->createObject(name)->addComponent<Asker>();
}

std::vector<platform::CrashReporter::Report> LocalServerFixture::reports() const {
    return doubles->doubles().crashReporter.reports();
}
