#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/WebanswerSmall.h"
#include "engine/Component.h"

// Base of every component that sends requests or posts work to the main thread. The answer of a
// request comes back on the main thread, and only while this component still exists.
class ResponsibleBehaviour : public engine::Component {
public:
    // An answer body goes into a report, a log line or a toast only this far, so that one error page
    // does not blow up the crash report and the error log.
    static constexpr size_t MAX_REPORTED_BODY_BYTES = 512;

    using Callback = std::function<void(const WebanswerSmall&)>;

    // Main thread. Returns at once; the request runs on the pool (at most 4 at a time, retried every
    // 3,000 ms while there is no answer when `retryOnTimeout`), and `callback` runs in a later frame
    // with the answer. A status that is neither 200, listed in `acceptableResponseCodes`, 430 nor -1
    // is reported to crash reporting and shown as an error toast first. No body: GET; else POST.
    void requestWithCallbackOnMe(bool mainServer, std::string route, Callback callback = nullptr,
                                 std::optional<std::string> postBody = std::nullopt,
                                 bool retryOnTimeout = true,
                                 std::optional<std::vector<int32_t>> acceptableResponseCodes = std::nullopt);

    // Main thread. The same for an answer too large to read in a frame: `read` runs on the pool thread
    // that received the answer (any answer, also a failed one; it must not touch the scene, the
    // registry or this component), and `callback` gets the answer and what `read` made on the main
    // thread, as a world load hands over its state. A `read` that throws is reported and its callback
    // does not run; nothing is read once this component is gone.
    template <class T>
    void requestReadOnPool(bool mainServer, std::string route, std::function<T(const WebanswerSmall&)> read,
                           std::function<void(const WebanswerSmall&, T&)> callback,
                           std::optional<std::string> postBody = std::nullopt, bool retryOnTimeout = true,
                           std::optional<std::vector<int32_t>> acceptableResponseCodes = std::nullopt) {
        requestOnPool(
            mainServer, std::move(route),
            [read = std::move(read), callback = std::move(callback)](WebanswerSmall answer) {
                auto result = std::make_shared<T>(read(answer));
                auto kept = std::make_shared<WebanswerSmall>(std::move(answer));
                return std::function<void()>([callback, kept, result] { callback(*kept, *result); });
            },
            std::move(postBody), retryOnTimeout, std::move(acceptableResponseCodes));
    }

    // Any thread. Runs the action on the main thread in the next drain unless this component has been
    // destroyed by then.
    void instantCallbackOnMe(std::function<void()> action);

    // Whether this component has not been destroyed; readable from any thread.
    bool checkAlive() const { return lifeToken().alive(); }

private:
    // On the pool thread, once the answer is in and its status was reported: what the main thread
    // is to run with it (none: nothing).
    using OnAnswer = std::function<std::function<void()>(WebanswerSmall answer)>;
    void requestOnPool(bool mainServer, std::string route, OnAnswer onAnswer,
                       std::optional<std::string> postBody, bool retryOnTimeout,
                       std::optional<std::vector<int32_t>> acceptableResponseCodes);
};
