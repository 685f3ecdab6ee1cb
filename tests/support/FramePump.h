#pragma once

#include <chrono>
#include <functional>

namespace engine {
class Engine;
}

// Frames without engine time for tests that wait on real sockets: answers arrive on pool threads and
// their callbacks run on the next frame.
namespace FramePump {
// Frames until `done` holds (true) or `timeout` of real time passed (false).
bool until(engine::Engine& eng, const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Frames for `total` of real time, so that nothing still on its way is missed.
void settle(engine::Engine& eng, std::chrono::milliseconds total);
}  // namespace FramePump
