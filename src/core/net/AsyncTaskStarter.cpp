/*
 * Runs each task on the pool inside handlers that pass whatever it throws to the report function,
 * wrapping anything that is no std::exception.
 */
#include "core/net/AsyncTaskStarter.h"

#include <stdexcept>
#include <utility>

#include "core/net/TaskPool.h"

AsyncTaskStarter::AsyncTaskStarter(TaskPool& pool, Report report) : pool(pool), report(std::move(report)) {}

void AsyncTaskStarter::start(std::function<void()> task) const {
    // The report function is copied into the job, so a queued task does not depend on this starter
    // still existing.
    pool.post([task = std::move(task), report = report] {
        try {
            task();
        } catch (const std::exception& e) {
            report(e);
        } catch (...) {
            report(std::runtime_error("an asynchronous task threw a non-standard exception"));
        }
    });
}
