/*
 * Sends a component's requests from a pool thread and brings the results back to the main thread.
 * requestWithCallbackOnMe wraps its callback and shares requestOnPool with the reading variant;
 * there the answer is fetched, unexpected statuses are reported, and the follow-up is queued. A
 * life token taken at the start stands in for the component, so the pool task does not touch it.
 */
#include "core/net/ResponsibleBehaviour.h"

#include <stdexcept>

#include "core/app/CoreServices.h"
#include "core/net/CallbackQueues.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/net/RequestNotices.h"
#include "platform/CrashReporter.h"

void ResponsibleBehaviour::requestWithCallbackOnMe(
    bool mainServer, std::string route, Callback callback, std::optional<std::string> postBody,
    bool retryOnTimeout, std::optional<std::vector<int32_t>> acceptableResponseCodes) {
    OnAnswer onAnswer;
    if (callback) {
        // Works in two stages: the outer function runs on the pool thread and packs the answer,
        // the inner one runs the callback on the main thread. Without a callback onAnswer stays
        // empty and nothing is queued.
        onAnswer = [callback = std::move(callback)](WebanswerSmall answer) {
            return std::function<void()>([callback, answer = std::move(answer)] { callback(answer); });
        };
    }
    requestOnPool(mainServer, std::move(route), std::move(onAnswer), std::move(postBody), retryOnTimeout,
                  std::move(acceptableResponseCodes));
}

void ResponsibleBehaviour::requestOnPool(bool mainServer, std::string route, OnAnswer onAnswer,
                                         std::optional<std::string> postBody, bool retryOnTimeout,
                                         std::optional<std::vector<int32_t>> acceptableResponseCodes) {
    CoreServices* g = CoreServices::S;
    if (!g || !g->networkManager || !g->myTaskManager || !g->networkManager->core) {
        MyTaskManager::reportException(
            std::logic_error("requestWithCallbackOnMe before the app-wide services exist: " + route));
        return;
    }
    // Everything the pool task needs is taken here, on the main thread; the task never reads the
    // registry, which may be gone by the time it ends.
    auto net = g->networkManager->core;
    auto queues = g->myTaskManager->callbackQueues();
    engine::LifeToken alive = lifeToken();
    // Mutable, because the accepted codes are moved out of the capture.
    MyTaskManager::startAsync([net, queues, alive, mainServer, route = std::move(route),
                               onAnswer = std::move(onAnswer), postBody = std::move(postBody), retryOnTimeout,
                               accepted = std::move(acceptableResponseCodes)]() mutable {
        WebanswerSmall answer = NetworkManager::requestOn(net, mainServer, route, postBody, retryOnTimeout);
        // Must be set before asExpected is called, which judges the status by this list: a 404 is
        // reported unless the caller listed it.
        answer.expectedResponseCodes = std::move(accepted);
        // A -1 is left out because the retry loop has already dealt with missing answers.
        if (answer.responseCode != -1 && answer.responseCode != WebanswerSmall::INROUNDCALC &&
            !answer.asExpected()) {
            const std::string message =
                std::to_string(answer.responseCode) + " <" + route + "> '" +
                platform::CrashReporter::scrub(answer.text.value_or(""), MAX_REPORTED_BODY_BYTES) + "'";
            const auto noticesAndToken = NetworkManager::noticesOf(*net);
            RequestNotices* notices = noticesAndToken.first;
            const engine::LifeToken noticesAlive = noticesAndToken.second;
            if (notices) {
                // Needs both tokens: the toast is dropped if either the requesting component or
                // the notices object is gone by the drain. The crash report below is made in any
                // case.
                queues->addInstant([notices, message] { notices->postErrorMessage(message); },
                                   [alive, noticesAlive] { return alive.alive() && noticesAlive.alive(); });
            }
            MyTaskManager::reportException(WebanswerSmall::ExceptionNot200(message));
        }
        // Checked here to spare the work of onAnswer for a destroyed component, and again at the
        // drain, since the component may be destroyed in between.
        if (onAnswer && alive.alive())
            queues->addInstant(onAnswer(std::move(answer)), [alive] { return alive.alive(); });
    });
}

void ResponsibleBehaviour::instantCallbackOnMe(std::function<void()> action) {
    CoreServices* g = CoreServices::S;
    if (!g || !g->myTaskManager) {
        MyTaskManager::reportException(
            std::logic_error("instantCallbackOnMe before the task manager exists"));
        return;
    }
    engine::LifeToken alive = lifeToken();
    // The check holds its own copy of the token, so it can run after this component has been
    // destroyed.
    g->myTaskManager->addInstantQueueAction(std::move(action), [alive] { return alive.alive(); });
}
