#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/CrashReporter.h"
#include "platform/Platform.h"
#include "testserver/LocalServers.h"

// The app as it starts: a fresh persistent data folder, platform test doubles, an engine on the
// manual clock and, on request, the local main and world servers. startApp runs GameInitializer::init,
// so the app-wide object with G and its components exists afterwards.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The local servers; without them the main server address points at a closed port.
    void startServers();
    // GameInitializer::init; with reporterReady the crash reporter's check ends at once, so reports
    // arrive at the fake reporter as they are made.
    void startApp(bool reporterReady = true);
    // The local servers with the generated world and the app signed in as "LocalPlayer", alive on that
    // world as the program's default run is, loading "AppStartScene". Returns the player's id.
    int64_t signInToGeneratedWorld();

    // Frames that do not move the clock, until `done` holds or `timeout` of real time passed.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Frames of zero time until every answer on its way has been handled (see FramePump::quietAnd).
    testing::AssertionResult waitForAnswersHandled(
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The server recorded `n` requests of `route`, and every answer has been handled since.
    testing::AssertionResult waitForAnswers(testserver::TestServer& server, const std::string& route,
                                            size_t n,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Frames of zero time for a fixed stretch of real time. Only where no condition can be waited on
    // (showing that something does not happen, or letting real time pass); say why beside each call.
    void settle(std::chrono::milliseconds total = std::chrono::milliseconds(150));
    // Frames at the program's pace (1/60 s each, 1 ms of real time apart) until done holds or the
    // timeout (real time) has passed; whether done holds. Generous: under the sanitizers on a loaded
    // machine a whole world load takes over a minute.
    bool runAtPace(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(120));

    // Messages of the crash reports so far, in order.
    std::vector<std::string> reportMessages() const;
    // How many report messages contain `part`.
    size_t reportsContaining(const std::string& part) const;
    platform::Platform::Doubles fakes() { return doubles->doubles(); }

    std::filesystem::path home() const;  // the game's home folder, "GameFiles/" in the data folder
    std::string readFile(const std::filesystem::path& p) const;
    void writeFile(const std::filesystem::path& p, const std::string& text) const;

    std::filesystem::path dataFolder;
    std::unique_ptr<testserver::LocalServers> servers;
    std::unique_ptr<platform::Platform> doubles;
    std::unique_ptr<platform::Platform::Use> useDoubles;
    std::unique_ptr<engine::Engine> eng;
};
