#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/NetworkManager.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/LifeToken.h"
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/PushToken.h"

// Wraps the app-services SDK: the crash reporter (non-fatal reports and custom keys), the analytics
// logger and the push-message token, which is registered with both servers. Until the SDK's
// dependency check has reported it available, crash reports wait in a capped queue while custom keys
// and analytics events are dropped. An app-wide component of the registry G. Nothing here throws into
// its caller: every call into the SDK is guarded.
class ReportingSetup final : public engine::Component {
public:
    using Parameter = platform::Analytics::Parameter;

    // Reports waiting for the SDK; the oldest ones are kept, later ones counted and dropped.
    static constexpr std::size_t maxQueued = 100;

    // Any thread. A non-fatal report when the SDK is ready, else queued in order.
    void logException(const std::exception& error, std::string_view where = {});
    // Any thread. Sets the custom key when the SDK is ready; dropped before.
    void setCrashKey(std::string_view key, std::string_view value);
    // Main thread. Logs the event when the SDK is ready; dropped before.
    void logEvent(std::string_view name, const std::vector<Parameter>& parameters = {});
    // Main thread. Registers the push token with both servers now, or as soon as the first token
    // arrives.
    void reqPushTokenSet();
    // What one registration needs, taken on the main thread when it is started: the task reads
    // neither the registry nor this component, and ends quietly once this component is gone.
    struct PushTokenTask {
        engine::LifeToken alive;  // of this component
        platform::PushToken* service = nullptr;
        NetworkManager::Requests requests;
    };
    // Pool thread: fetches the token and sends "setFCMToken" {"Item1": token} to the world server and
    // the main server at the same time, waiting until both have ended.
    static void setPushToken(const PushTokenTask& task);
    // The messaging service delivered a (new) token.
    void OnTokenReceived(const std::string& token);
    // Main thread: the crash key "Scene" follows the active scene.
    void logSceneChange(const std::string& previous, const std::string& next);

    // Connects the task manager's reports and the request layer's world to the registry's crash
    // reporting (MyTaskManager::crashReporting, NetworkManager::gameServerSet). Once, at start-up.
    static void installHooks();

    // The SDK's crash reporter once its check reported it available; none before.
    static platform::CrashReporter* app();
    std::size_t queuedCount() const;
    std::size_t droppedCount() const;

    void awake() override;
    void onDestroy() override;

private:
    void checkEnded(bool available);
    // Main thread: starts setPushToken on the pool with what it needs.
    void startPushTokenTask();
    void record(const platform::CrashReporter::Report& report);  // with queueLock held

    static std::atomic<platform::CrashReporter*> sdk;

    std::atomic<bool> waitingForPushToken{false};
    std::atomic<bool> setupFinished{false};
    mutable std::mutex queueLock;  // guards toThrow, dropped and the hand-over when the SDK gets ready
    std::vector<platform::CrashReporter::Report> toThrow;
    std::size_t dropped = 0;
    engine::Event<const std::string&, const std::string&>::Subscription sceneChanged;
    engine::Event<const std::string&>::Subscription tokenReceived;
};
