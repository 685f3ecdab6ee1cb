#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/net/RequestNotices.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Engine.h"
#include "platform/CrashReporter.h"
#include "platform/Platform.h"
#include "testserver/LocalServers.h"

class G;
class MyTaskManager;
class NetworkManager;
class ReportingSetup;

// Stands in for the toast manager: records what the request layer asks it to show.
class RecordingNotices final : public ResponsibleBehaviour, public RequestNotices {
public:
    void postErrorMessage(const std::string& message) override { errors.push_back(message); }
    void enterNoConnectionMode() override { ++noConnection; }

    std::vector<std::string> errors;
    int noConnection = 0;
};

// A component that asks for things, like any menu or controller would.
class Asker final : public ResponsibleBehaviour {};

// An engine on the manual clock, the app-wide object (G with the task manager, crash reporting, the
// request layer and a recording stand-in for the toasts), platform test doubles, and the local main and
// world servers on free loopback ports, trusted through their own certificate authority.
class LocalServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames that do not move the clock, until `done` holds or `timeout` of real time passed.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The same as an assertion that names what it waited for: ASSERT_TRUE(waitFor("the toast", ...)).
    testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done,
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
    // The engine clock moves by exactly `ms`, then one frame runs.
    void stepMs(int64_t ms);

    Asker* newAsker(const std::string& name = "Asker");
    std::vector<platform::CrashReporter::Report> reports() const;

    std::unique_ptr<testserver::LocalServers> servers;
    std::unique_ptr<platform::Platform> doubles;
    std::unique_ptr<platform::Platform::Use> useDoubles;
    std::unique_ptr<engine::Engine> eng;
    G* g = nullptr;
    MyTaskManager* tasks = nullptr;
    NetworkManager* net = nullptr;
    RecordingNotices* notices = nullptr;
};
