/*
 * Steps the engine in a real-time loop so that a test can wait for work that other threads finish.
 * until is the loop itself, waitFor turns its result into a gtest assertion, and quietAnd builds a
 * condition for either. waitForAnswers joins them: first the server must have seen the requests,
 * then the client must have handled the answers. settle stands apart and runs for a fixed time
 * without a condition.
 */
#include "support/FramePump.h"

#include <memory>
#include <thread>

#include "account/G.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "engine/Engine.h"
#include "testserver/TestServer.h"

namespace FramePump {

bool until(engine::Engine& eng, const std::function<bool()>& done, std::chrono::milliseconds timeout,
           float frameSeconds) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The frame comes before the check and the check before the deadline, so even a timeout of
        // zero gives one frame and one chance, and a condition met by the last frame still counts.
        eng.step(frameSeconds);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

testing::AssertionResult waitFor(engine::Engine& eng, const std::string& what,
                                 const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                 float frameSeconds) {
    if (until(eng, done, timeout, frameSeconds)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "waited " << timeout.count() << " ms of real time for " << what;
}

std::function<bool()> quietAnd(std::function<bool()> done) {
    // Shared, because std::function may copy the lambda and the copies must continue the same
    // count. A new call of quietAnd starts its own.
    auto quietChecks = std::make_shared<int>(0);
    return [done = std::move(done), quietChecks] {
        const G* g = G::S;
        // Before the app object and its managers exist nothing can be called quiet, so the wait
        // goes on.
        if (!g || !g->networkManager || !g->myTaskManager) return false;
        const auto queues = g->myTaskManager->callbackQueues();
        // done is asked last and is skipped while a request runs or a callback is queued.
        const bool now = g->networkManager->getRunningRequestCount() == 0 && queues->instantCount() == 0 &&
                         queues->oneByOneCount() == 0 && done();
        *quietChecks = now ? *quietChecks + 1 : 0;
        // Quiet, quiet, busy, quiet counts 1, 2, 0, 1: the busy check starts the row again.
        return *quietChecks >= 3;
    };
}

testing::AssertionResult waitForAnswersHandled(engine::Engine& eng, std::chrono::milliseconds timeout) {
    return waitFor(eng, "the answers on their way to be handled", quietAnd([] { return true; }), timeout);
}

testing::AssertionResult waitForAnswers(engine::Engine& eng, testserver::TestServer& server,
                                        const std::string& route, size_t n,
                                        std::chrono::milliseconds timeout) {
    // The count comes first, since before the request is sent the client may already look quiet.
    testing::AssertionResult asked = waitFor(
        eng, std::to_string(n) + " \"" + route + "\" requests at the " + server.name() + " server",
        [&] { return server.requestCount(route) >= n; }, timeout);
    if (!asked) return asked << " (it has " << server.requestCount(route) << ")";
    // The timeout applies afresh here, so both waits together can take up to twice as long.
    return waitForAnswersHandled(eng, timeout);
}

void settle(engine::Engine& eng, std::chrono::milliseconds total) {
    const auto end = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < end) {
        eng.step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace FramePump
