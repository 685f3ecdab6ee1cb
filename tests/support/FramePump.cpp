#include "support/FramePump.h"

#include <thread>

#include "engine/Engine.h"

namespace FramePump {

bool until(engine::Engine& eng, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        eng.step(0);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void settle(engine::Engine& eng, std::chrono::milliseconds total) {
    const auto end = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < end) {
        eng.step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace FramePump
