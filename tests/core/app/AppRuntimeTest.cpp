#include "core/app/AppRuntime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/app/GameInitializer.h"
#include "core/net/MyTaskManager.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "platform/FakeCrashReporter.h"

namespace {

// Runs `atTeardown` when its object is destroyed with the engine.
class TeardownProbe final : public engine::Component {
public:
    std::function<void()> atTeardown;
    void onDestroy() override {
        if (atTeardown) atTeardown();
    }
};

TEST(AppRuntime, TheEngineIsTornDownWhileThePlatformServicesAreInstalled) {
    bool servicesInstalled = false;
    {
        AppRuntime runtime(platform::Platform::testDoubles(), {});
        platform::Platform* services = &runtime.services();
        auto* probe = runtime.engine().createObject("Probe")->addComponent<TeardownProbe>();
        // By value: the local goes before the runtime that runs the probe at its teardown.
        probe->atTeardown = [&servicesInstalled, services] {
            servicesInstalled = &platform::Platform::current() == services;
        };
        runtime.engine().step(0);
    }
    EXPECT_TRUE(servicesInstalled);
}

TEST(AppRuntimeThreaded, APoolTaskThatFailsDuringTheTeardownEndsBeforeTheServicesGo) {
    struct Seen {
        std::promise<void> teardown;
        std::atomic<bool> ended{false}, servicesInstalled{false};
    };
    auto seen = std::make_shared<Seen>();
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("app-runtime-test-" + std::to_string(::getpid()));
    {
        AppRuntime runtime(platform::Platform::testDoubles(), {});
        platform::Platform* services = &runtime.services();
        runtime.engine().app().persistentDataPath = data.string();
        GameInitializer::init(runtime.engine());
        runtime.services().doubles().crashReporter.finishCheck(true);
        runtime.engine().step(0);
        // A request task that fails once the teardown has begun, as a cut-off request does: it
        // reports, and it reads the services, during the teardown or after the engine is gone.
        MyTaskManager::startAsync([seen, services, started = seen->teardown.get_future().share()] {
            started.wait();
            MyTaskManager::reportException(std::runtime_error("late failure"));
            seen->servicesInstalled =
                &platform::Platform::current() == services && services->crashReporter != nullptr;
            seen->ended = true;
        });
        auto* probe = runtime.engine().createObject("Probe")->addComponent<TeardownProbe>();
        probe->atTeardown = [seen] { seen->teardown.set_value(); };
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    EXPECT_TRUE(seen->ended) << "the services went while a pool task still ran";
    EXPECT_TRUE(seen->servicesInstalled);
}

}  // namespace
