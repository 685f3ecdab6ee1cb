/*
 * Builds a whole app around each test, takes it down again, and gives the test ways to move it
 * forward. SetUp installs the platform doubles before it makes the engine, and TearDown drops them
 * only once the engine is gone. The server address lives in NetworkManager's settings, not in the
 * fixture, so SetUp writes a closed port first and startServers later replaces it with the live
 * one. The waiting helpers hand the same engine to FramePump, and signInToGeneratedWorld chains
 * the other helpers in the order they depend on each other.
 */
#include "core/app/AppFixture.h"
#include "support/FramePump.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "core/app/GameInitializer.h"
#include "core/net/NetworkManager.h"
#include "core/storage/SettingsManager.h"
#include "platform/FakeCrashReporter.h"
#include "scenes/Scenes.h"

namespace fs = std::filesystem;

void AppFixture::SetUp() {
    // The process id keeps parallel test processes apart and the counter keeps fixtures within one
    // process apart: process 4242 gets app-test-4242-0, then app-test-4242-1, also when one test
    // calls SetUp again.
    static std::atomic<int> counter{0};
    dataFolder = fs::temp_directory_path() /
                 ("app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Process ids are reused, so a run that never reached TearDown may have left a folder of this
    // name with old settings in it.
    fs::remove_all(dataFolder);
    fs::create_directories(dataFolder);
    doubles = std::make_unique<platform::Platform>(platform::Platform::testDoubles());
    useDoubles = std::make_unique<platform::Platform::Use>(*doubles);
    NetworkManager::Settings settings;
    settings.mainServerHost = "127.0.0.1";
    settings.mainServerPort = 9;  // nothing listens there
    settings.client.connectTimeoutMs = 2'000;
    settings.client.totalTimeoutMs = 10'000;
    NetworkManager::setSettings(settings);
    eng = std::make_unique<engine::Engine>();
    eng->app().persistentDataPath = dataFolder.string();
}

void AppFixture::TearDown() {
    // The world's clock is the engine's: a request still served after the test reads it no more.
    if (servers && eng) {
        // The time is captured as a plain number, so this clock keeps working between eng.reset()
        // and servers.reset() below.
        const int64_t last = eng->nowMs();
        servers->worldState().setClock([last] { return last; });
    }
    // The engine goes first, so that what it runs while being destroyed still finds the doubles
    // installed.
    eng.reset();
    useDoubles.reset();
    doubles.reset();
    servers.reset();
    // With an error_code, a folder that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dataFolder, ec);
}

void AppFixture::startServers() {
    servers = std::make_unique<testserver::LocalServers>();
    // Starting from the current settings keeps the timeouts chosen in SetUp; only the port and the
    // CA file change.
    NetworkManager::Settings settings = NetworkManager::settings();
    settings.mainServerPort = servers->mainServer().port();
    settings.client.caFile = servers->caFile().string();
    NetworkManager::setSettings(settings);
}

void AppFixture::startApp(bool reporterReady) {
    GameInitializer::init(*eng);
    if (reporterReady) fakes().crashReporter.finishCheck(true);
    eng->step(0);
}

bool AppFixture::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return FramePump::until(*eng, done, timeout);
}

testing::AssertionResult AppFixture::waitForAnswersHandled(std::chrono::milliseconds timeout) {
    return FramePump::waitForAnswersHandled(*eng, timeout);
}

testing::AssertionResult AppFixture::waitForAnswers(testserver::TestServer& server, const std::string& route,
                                                    size_t n, std::chrono::milliseconds timeout) {
    return FramePump::waitForAnswers(*eng, server, route, n, timeout);
}

void AppFixture::settle(std::chrono::milliseconds total) {
    FramePump::settle(*eng, total);
}

bool AppFixture::runAtPace(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // Asking done first spends no frame when it already holds.
    return done() || FramePump::until(*eng, done, timeout, 1.0f / 60.0f);
}

std::vector<std::string> AppFixture::reportMessages() const {
    std::vector<std::string> out;
    for (const auto& r : doubles->doubles().crashReporter.reports()) out.push_back(r.message);
    return out;
}

size_t AppFixture::reportsContaining(const std::string& part) const {
    size_t n = 0;
    // A message counts once, however often it contains the part.
    for (const auto& m : reportMessages()) n += m.find(part) != std::string::npos ? 1 : 0;
    return n;
}

fs::path AppFixture::home() const {
    return dataFolder / "GameFiles";
}

std::string AppFixture::readFile(const fs::path& p) const {
    // A missing file reads as an empty string, just like an empty one; a test that must tell them
    // apart has to check that the file exists.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void AppFixture::writeFile(const fs::path& p, const std::string& text) const {
    // An ofstream does not create folders, so the missing parents are made first.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

int64_t AppFixture::signInToGeneratedWorld() {
    startServers();
    // The world runs on the engine's clock, which here starts at a fixed date.
    engine::Engine* clock = eng.get();
    // The lambda holds a plain pointer that is valid only while eng lives, which is why TearDown
    // swaps in a fixed time before freeing the engine.
    servers->worldState().setClock([clock] { return clock->nowMs(); });
    servers->serveAccountsAndWorlds(eng->nowMs());
    testserver::AccountRoutes& accounts = *servers->accounts();
    const int64_t me = accounts.addAccount("LocalPlayer");
    accounts.patchRecord(me, {{"campaignProgress", {3, 0, 0, 0, 0}}});
    const int32_t worldId = servers->worldState().recipe().worldId;
    accounts.setJoinStatus(me, worldId, 1);
    servers->worldState().setStanding(me, testserver::WorldStateRoutes::SPAWNEDANDALIVE);
    servers->markTutorialsDone(me);
    registerAllScenes(*eng);
    startApp();
    // The token and the last world have to be stored before the start scene is loaded, so that its
    // code can find them.
    SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, accounts.issueToken(me));
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", worldId);
    eng->loadScene("AppStartScene");
    return me;
}
