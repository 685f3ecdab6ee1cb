#pragma once

#include <functional>
#include <memory>

namespace engine {

class Component;

// A timed routine on engine time: a wait of N seconds, repeated or once. Owned by the component
// that started it and stopped when that component is disabled or destroyed.
class Routine {
public:
    struct State {
        Component* owner = nullptr;
        float interval = 0;  // seconds between calls; 0 = every frame
        double due = 0;      // engine time (s) of the next call
        bool repeat = false;
        bool running = true;
        std::function<bool(float)> fn;  // returns whether to go on (repeating routines)
    };

    Routine() = default;
    explicit Routine(std::shared_ptr<State> s) : state(std::move(s)) {}

    void stop() {
        if (state) state->running = false;
    }
    bool isRunning() const { return state && state->running; }

private:
    std::shared_ptr<State> state;
};

}  // namespace engine
