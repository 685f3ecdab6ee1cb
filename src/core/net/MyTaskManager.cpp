/*
 * Passes work to the unit that runs it and gathers failures in one place. Callbacks wait in the
 * shared queues until update drains them, background tasks go through one process-wide starter to
 * the pool, and chunk jobs go to a worker that awake starts and onDestroy stops. The handlers
 * given to the starter, the worker and the drain all call reportException, which ends in the
 * shared ErrorSink.
 */
#include "core/net/MyTaskManager.h"

#include "core/app/CoreServices.h"
#include "core/net/AsyncTaskStarter.h"
#include "core/net/ErrorSink.h"
#include "core/net/TaskPool.h"

void MyTaskManager::addInstantQueueAction(Action action, LifetimeCheck check) {
    queues->addInstant(std::move(action), std::move(check));
}

void MyTaskManager::addOneByOneQueueAction(Action action, LifetimeCheck check) {
    queues->addOneByOne(std::move(action), std::move(check));
}

void MyTaskManager::startAsync(std::function<void()> task) {
    // Never destroyed, like the pool: a task may still be starting while the process ends.
    static const AsyncTaskStarter* starter =
        new AsyncTaskStarter(TaskPool::shared(), [](const std::exception& e) { reportException(e); });
    starter->start(std::move(task));
}

void MyTaskManager::reportException(const std::exception& error) {
    ErrorSink::shared().report(error);
}

void MyTaskManager::queueChunkTask(Int2D chunk, Action action) {
    chunkWorker.queue(chunk, std::move(action));
}

void MyTaskManager::clearChunkTasks() {
    chunkWorker.clear();
}

void MyTaskManager::clearChunkTasksAndWait() {
    chunkWorker.clearAndWait();
}

size_t MyTaskManager::pendingChunkTaskCount() const {
    return chunkWorker.pendingCount();
}

void MyTaskManager::setLastCamPosition(engine::Vector3 position) {
    chunkWorker.setCameraPosition(position);
}

engine::Vector3 MyTaskManager::getLastCamPosition() const {
    return chunkWorker.cameraPosition();
}

size_t MyTaskManager::nearestChunkTask(const std::vector<ChunkTask>& tasks, engine::Vector3 camera) {
    return ChunkWorker::nearest(tasks, camera);
}

void MyTaskManager::awake() {
    // An empty std::function throws when called, so an uninstalled hook becomes a null target. The
    // target is attached before the worker starts, so that a failure in its first job already
    // reaches it.
    ErrorSink::shared().attach(crashReporting ? crashReporting() : nullptr);
    chunkWorker.start();
}

void MyTaskManager::update(float) {
    queues->drain([](const std::exception& e) { reportException(e); });
}

void MyTaskManager::onDestroy() {
    // Detached before the worker stops, so a job that fails during the stop no longer reaches the
    // crash reporting.
    ErrorSink::shared().attach(nullptr);
    chunkWorker.stop();
    // Objects destroyed after this one in the same teardown (the map manager) must not reach it.
    if (CoreServices::S && CoreServices::S->myTaskManager == this) CoreServices::S->myTaskManager = nullptr;
}
