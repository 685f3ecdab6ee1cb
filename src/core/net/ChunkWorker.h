#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/math/Vector3.h"

// The background thread that prepares map chunks (terrain meshes, activity records). Of the pending
// jobs it always takes the one whose chunk lies nearest the camera, so what the player looks at is
// ready first; of equally near jobs the one queued first. A job runs outside the list's lock; a job
// that throws is reported and the worker goes on. Owned by the task manager, which starts it when it
// wakes and stops it when it goes.
class ChunkWorker {
public:
    using Action = std::function<void()>;
    using Report = std::function<void(const std::exception&)>;

    struct ChunkTask {
        Int2D chunk;
        Action action;
    };

    explicit ChunkWorker(Report report);
    ~ChunkWorker();
    ChunkWorker(const ChunkWorker&) = delete;
    ChunkWorker& operator=(const ChunkWorker&) = delete;

    // Starts the thread; a second call does nothing.
    void start();
    // Drops the pending jobs, lets a running one finish and ends the thread.
    void stop();

    // Any thread. Queues a job.
    void queue(Int2D chunk, Action action);
    // Any thread. Drops every pending job; a job the worker already took finishes.
    void clear();
    // Any thread but the worker's. Drops every pending job and waits until a job the worker already
    // took has finished: what the jobs point at may then go.
    void clearAndWait();
    size_t pendingCount() const;

    // Any thread, without a lock: the worker may read a position of which only some components are new,
    // which only changes which job runs next.
    void setCameraPosition(engine::Vector3 position);
    engine::Vector3 cameraPosition() const;

    // Index of the job whose chunk centre lies nearest `camera` (3D distance, single precision); of
    // equally near jobs the one queued first. The list must not be empty.
    static size_t nearest(const std::vector<ChunkTask>& tasks, engine::Vector3 camera);

private:
    void workLoop();

    const Report report;

    struct {
        std::atomic<float> x{0}, y{0}, z{0};
    } lastCamPosition;

    std::vector<std::thread> workers;  // exactly one while started
    mutable std::mutex chunkTasksLock;
    std::condition_variable chunkTasksChanged;
    std::vector<ChunkTask> chunkTasks;  // in the order queued; guarded by chunkTasksLock
    bool stopping = false;              // guarded by chunkTasksLock
    bool running = false;               // a job runs; guarded by chunkTasksLock
    std::condition_variable jobFinished;
};
