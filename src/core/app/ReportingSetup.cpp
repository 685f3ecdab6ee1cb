/*
 * Sends non-fatal errors, custom keys and events to the platform's SDK, and registers the push
 * token with two servers. awake() starts the availability check; its answer is queued to the main
 * thread, where checkEnded() publishes the reporter in the static sdk pointer, flushes the reports
 * that waited and subscribes to scene changes and tokens. Reports meet that hand-over under
 * queueLock, while keys and events just test the pointer. Token registration runs on a pool thread
 * from a PushTokenTask, not from the component. onDestroy() ends the subscriptions and withdraws
 * the pointer.
 */
#include "core/app/ReportingSetup.h"

#include <cxxabi.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "core/app/CoreServices.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "engine/Engine.h"
#include "platform/Platform.h"

std::atomic<platform::CrashReporter*> ReportingSetup::sdk{nullptr};

namespace {

std::string typeName(const std::exception& e) {
    const char* raw = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(raw);
}

}  // namespace

// Both hooks look the registry up again at each call, so they may be installed before the
// component exists: until then the first returns no target and the second does nothing. A returned
// target holds a plain pointer to the component and must not outlive it.
void ReportingSetup::installHooks() {
    MyTaskManager::crashReporting = []() -> ErrorSink::Target {
        ReportingSetup* reporting = CoreServices::S ? CoreServices::S->reportingSetup : nullptr;
        if (!reporting) return nullptr;
        return [reporting](const std::exception& e) { reporting->logException(e); };
    };
    NetworkManager::gameServerSet = [](const GameServerInstance& instance) {
        if (CoreServices::S && CoreServices::S->reportingSetup)
            CoreServices::S->reportingSetup->setCrashKey("WorldId", std::to_string(instance.id));
    };
}

platform::CrashReporter* ReportingSetup::app() {
    // Acquire pairs with the release store in checkEnded(): a thread that sees the pointer also
    // sees what was written before it was published.
    return sdk.load(std::memory_order_acquire);
}

void ReportingSetup::record(const platform::CrashReporter::Report& report) {
    try {
        if (platform::CrashReporter* reporter = app()) reporter->recordNonFatal(report);
    } catch (...) {
        // A failing reporter must never take the caller down with it.
    }
}

void ReportingSetup::logException(const std::exception& error, std::string_view where) {
    platform::CrashReporter::Report report{typeName(error), error.what(), std::string(where)};
    // Testing the pointer and queueing happen under one lock. Otherwise checkEnded() could flush
    // between the two, and the report would land in a queue that has already been emptied.
    std::lock_guard lock(queueLock);
    if (app()) {
        record(report);
        return;
    }
    // With 103 early reports the first 100 are kept and dropped ends at 3.
    if (toThrow.size() < maxQueued) {
        toThrow.push_back(std::move(report));
    } else {
        ++dropped;
    }
}

void ReportingSetup::setCrashKey(std::string_view key, std::string_view value) {
    auto* reporter = app();
    if (!reporter) return;
    try {
        reporter->setCustomKey(key, std::string(value));
    } catch (...) {
    }
}

void ReportingSetup::logEvent(std::string_view name, const std::vector<Parameter>& parameters) {
    // The crash reporter's pointer doubles as the ready flag for analytics, which is itself
    // reached through the platform.
    if (!app()) return;
    try {
        platform::Platform::current().analytics->logEvent(name, parameters);
    } catch (...) {
    }
}

std::size_t ReportingSetup::queuedCount() const {
    std::lock_guard lock(queueLock);
    return toThrow.size();
}

std::size_t ReportingSetup::droppedCount() const {
    std::lock_guard lock(queueLock);
    return dropped;
}

// ---- set-up

void ReportingSetup::awake() {
    // The check may outlast this component. The life token goes along so that the queued action
    // carries a test of whether this still exists.
    auto alive = lifeToken();
    platform::Platform::current().crashReporter->checkReady([this, alive](bool available) {
        // The check may end on any thread; the rest of the set-up belongs to the main thread.
        MyTaskManager* tasks = CoreServices::S ? CoreServices::S->myTaskManager : nullptr;
        if (!tasks) return;
        tasks->addInstantQueueAction([this, available] { checkEnded(available); },
                                     [alive] { return alive.alive(); });
    });
}

void ReportingSetup::checkEnded(bool available) {
    try {
        if (available) {
            auto* reporter = platform::Platform::current().crashReporter.get();
            {
                // Publishing and flushing under one lock keeps the order: a thread in
                // logException() has either queued before this block, or waits and records after
                // the older reports.
                std::lock_guard lock(queueLock);
                // Stored before the loop because record() reads the pointer through app() and
                // would send nothing without it.
                sdk.store(reporter, std::memory_order_release);
                for (const auto& r : toThrow) record(r);
                toThrow.clear();
                if (dropped > 0) {
                    record({"ReportingSetup",
                            std::to_string(dropped) +
                                " crash reports were dropped before the crash reporter was ready",
                            "ReportingSetup"});
                }
            }
            if (CoreServices::S && CoreServices::S->languageStorage)
                setCrashKey("language", CoreServices::S->languageStorage->getActiveLang().language);
        } else {
            std::cerr << "ReportingSetup: the crash reporter is not available; reports stay queued\n";
        }
        // Subscribed whether or not the reporter is available: the push token does not depend on
        // it, and setCrashKey() ignores scene names while there is none.
        sceneChanged = gameObject().engine().activeSceneChanged.subscribe(
            [this](const std::string& previous, const std::string& next) { logSceneChange(previous, next); });
        auto& push = *platform::Platform::current().pushToken;
        tokenReceived =
            push.tokenReceived().subscribe([this](const std::string& token) { OnTokenReceived(token); });
        // Started after subscribing, so that a token announced during start() already has its
        // listener.
        push.start();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

void ReportingSetup::onDestroy() {
    sceneChanged.reset();
    tokenReceived.reset();
    // The SDK handle belongs to this run of the app; a new persistent object starts a new check.
    // Under the queue's lock, so a report that is being handed over ends before the handle goes.
    std::lock_guard lock(queueLock);
    sdk.store(nullptr, std::memory_order_release);
}

void ReportingSetup::logSceneChange(const std::string&, const std::string& next) {
    setCrashKey("Scene", next);
}

// ---- push token

void ReportingSetup::reqPushTokenSet() {
    // setupFinished means that a first token has arrived, whatever the crash reporter's check
    // said.
    if (setupFinished.load()) {
        startPushTokenTask();
    } else {
        waitingForPushToken.store(true);
    }
}

void ReportingSetup::OnTokenReceived(const std::string&) {
    setupFinished.store(true);
    // Never cleared: every later token (a new one) is registered again.
    if (waitingForPushToken.load()) startPushTokenTask();
}

void ReportingSetup::startPushTokenTask() {
    PushTokenTask task;
    task.alive = lifeToken();
    task.service = platform::Platform::current().pushToken.get();
    if (CoreServices::S && CoreServices::S->networkManager)
        task.requests = CoreServices::S->networkManager->requests();
    MyTaskManager::startAsync([task] { setPushToken(task); });
}

void ReportingSetup::setPushToken(const PushTokenTask& task) {
    if (!task.alive.alive() || !task.service) return;
    // A promise cannot be copied, so the callback shares it by pointer. The get() below blocks
    // this pool thread until the callback has delivered a result.
    auto fetched = std::make_shared<std::promise<platform::PushToken::Fetch>>();
    auto answer = fetched->get_future();
    task.service->requestToken([fetched](const platform::PushToken::Fetch& f) { fetched->set_value(f); });
    const platform::PushToken::Fetch token = answer.get();
    // The app went while the token was fetched: nobody is left to register it for.
    if (!task.alive.alive()) return;
    if (!token.ok()) throw std::runtime_error("setFCMToken: no push token: " + token.error);
    if (!task.requests) throw std::logic_error("setFCMToken before the request layer exists");

    const std::string body = Utils::encodeSingle(token.token);
    // Both servers at the same time; the answers are not looked at, only failures to send are reported.
    const NetworkManager::Requests& requests = task.requests;
    auto toWorld = std::async(std::launch::async,
                              [requests, body] { requests.request(false, "setFCMToken", body, true); });
    auto toMain = std::async(std::launch::async,
                             [requests, body] { requests.request(true, "setFCMToken", body, true); });
    for (auto* pending : {&toWorld, &toMain}) {
        // Each get() has its own try, so a failed world request does not keep the main one from
        // being waited for and reported.
        try {
            pending->get();
        } catch (const std::exception& e) {
            MyTaskManager::reportException(e);
        }
    }
}
