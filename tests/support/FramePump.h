#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace engine {
class Engine;
}
namespace testserver {
class TestServer;
}

// Frames for tests that wait on real sockets and threads: answers arrive on pool threads and their
// callbacks run on the next frame.
namespace FramePump {
// Frames of `frameSeconds` of engine time each (zero: the clock stands still), 1 ms of real time apart,
// until `done` holds (true) or `timeout` of real time passed (false).
bool until(engine::Engine& eng, const std::function<bool()>& done, std::chrono::milliseconds timeout,
           float frameSeconds = 0.0f);
// The same as an assertion: on a timeout it fails naming what it waited for, and for how long.
testing::AssertionResult waitFor(engine::Engine& eng, const std::string& what,
                                 const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                 float frameSeconds = 0.0f);
// A condition for until/waitFor: `done` holds and every answer on its way has been handled, that is no
// request holds a slot of the app's request layer and the main thread's queues are empty, on three
// checks in a row (a pool task posts its callback just after it gives its slot back). A request the
// pool has not started yet is not seen: this does not show that nothing is sent. A request waiting to
// retry holds its slot, and frames of zero time never bring its retry: such a wait fails.
std::function<bool()> quietAnd(std::function<bool()> done);
// Frames of zero time until every answer on its way has been handled (quietAnd).
testing::AssertionResult waitForAnswersHandled(engine::Engine& eng, std::chrono::milliseconds timeout);
// Frames of zero time until `server` has recorded `n` requests of `route` and every answer has been
// handled since (quietAnd); on a timeout it fails naming what it waited for.
testing::AssertionResult waitForAnswers(engine::Engine& eng, testserver::TestServer& server,
                                        const std::string& route, size_t n,
                                        std::chrono::milliseconds timeout);
// Frames of zero time for `total` of real time. Only where there is no condition to wait on: a test that
// shows something does NOT happen, or that needs real time to pass; each call says why beside it.
void settle(engine::Engine& eng, std::chrono::milliseconds total);
}  // namespace FramePump
