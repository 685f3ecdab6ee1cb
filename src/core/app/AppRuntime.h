#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "engine/Engine.h"
#include "platform/Platform.h"

// What the program makes before anything runs, in this order: the platform's services, installed as
// the current set, then the engine. Torn down in the reverse order: the engine first, with every
// component and the reporting they feed, then, once the pool's tasks have ended, the services. So a
// task or a teardown that still reports never reaches a service that is gone. Owned by main.
class AppRuntime {
public:
    // How long the end waits for pool tasks that are still running (a request being cut off ends
    // within about a second); past it the services go anyway.
    static constexpr std::chrono::milliseconds POOL_WAIT_AT_EXIT{5'000};

    AppRuntime(platform::Platform services, engine::EngineOptions options);
    ~AppRuntime();
    AppRuntime(const AppRuntime&) = delete;
    AppRuntime& operator=(const AppRuntime&) = delete;

    engine::Engine& engine() { return *eng; }
    platform::Platform& services() { return platformServices; }

private:
    platform::Platform platformServices;
    std::optional<platform::Platform::Use> installed;
    std::unique_ptr<engine::Engine> eng;
};
