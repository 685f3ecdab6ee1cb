/*
 * Ties the engine's life to the platform services, with the wait for pool tasks placed between
 * their two ends.
 */
#include "core/app/AppRuntime.h"

#include <iostream>
#include <utility>

#include "core/net/TaskPool.h"

AppRuntime::AppRuntime(platform::Platform services, engine::EngineOptions options)
    : platformServices(std::move(services)) {
    // Uses the member, because the parameter has already been moved from.
    installed.emplace(platformServices);
    eng = std::make_unique<engine::Engine>(options);
}

AppRuntime::~AppRuntime() {
    eng.reset();
    if (!TaskPool::shared().waitUntilIdle(POOL_WAIT_AT_EXIT))
        std::cerr << "AppRuntime: pool tasks still running at exit; the platform services go anyway\n";
    installed.reset();
}
