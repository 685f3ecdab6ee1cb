#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/net/CallbackQueues.h"
#include "core/net/ChunkWorker.h"
#include "core/net/ErrorSink.h"
#include "engine/Component.h"
#include "engine/math/Vector3.h"

// Moves work between threads, app-wide (held by the registry G): callbacks from any thread to the main
// thread, drained every frame with a lifetime check of their poster; asynchronous tasks onto the pool;
// and map-chunk jobs onto one worker thread, which always takes the pending job nearest the camera.
// Also the system's error report. Each of these is a unit of its own (CallbackQueues,
// AsyncTaskStarter, ChunkWorker, ErrorSink); this component puts them together and ties them to its
// life: the worker and the crash reporting run from wake to destruction.
class MyTaskManager final : public engine::Component {
public:
    using Action = CallbackQueues::Action;
    using LifetimeCheck = CallbackQueues::LifetimeCheck;
    using ChunkTask = ChunkWorker::ChunkTask;

    // Any thread. The action runs on the main thread in the next drain while `check` holds.
    void addInstantQueueAction(Action action, LifetimeCheck check);
    // Any thread. At most one such action runs per frame.
    void addOneByOneQueueAction(Action action, LifetimeCheck check);
    // The queues themselves, for pool tasks that may end after this component.
    std::shared_ptr<CallbackQueues> callbackQueues() const { return queues; }

    // Any thread. Runs the task on the pool and returns at once; an exception that ends the task is
    // reported, nothing else follows it.
    static void startAsync(std::function<void()> task);
    // Any thread. Writes the error to the error log and hands it to the registry's crash reporting
    // (only the log before the task manager woke and after it was destroyed).
    static void reportException(const std::exception& error);
    // The registry's crash reporting as a target for the reports, asked when this component wakes
    // (none: the log only). The crash reporting, which itself uses this component, installs it at
    // start-up (ReportingSetup::installHooks).
    static inline std::function<ErrorSink::Target()> crashReporting;

    // Any thread. Queues a job for the chunk worker.
    void queueChunkTask(Int2D chunk, Action action);
    // Main thread. Drops every pending job; a job the worker already took finishes.
    void clearChunkTasks();
    // Main thread. The same, then waits for a job the worker already took.
    void clearChunkTasksAndWait();
    size_t pendingChunkTaskCount() const;

    // The map camera's world position, written every frame by the map view, read by the worker.
    void setLastCamPosition(engine::Vector3 position);
    engine::Vector3 getLastCamPosition() const;

    // Index of the job whose chunk centre lies nearest `camera` (3D distance, single precision); of
    // equally near jobs the one queued first. The list must not be empty.
    static size_t nearestChunkTask(const std::vector<ChunkTask>& tasks, engine::Vector3 camera);

    void awake() override;
    void update(float dt) override;
    void onDestroy() override;

private:
    std::shared_ptr<CallbackQueues> queues = std::make_shared<CallbackQueues>();
    ChunkWorker chunkWorker{[](const std::exception& e) { reportException(e); }};
};
