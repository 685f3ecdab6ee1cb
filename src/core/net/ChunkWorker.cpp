/*
 * Runs queued jobs one at a time on a single background thread, picking the nearest to the camera
 * anew before each job. Callers append to chunkTasks under its lock and wake workLoop, which takes
 * a job out, runs it unlocked and then signals jobFinished. The camera position bypasses the lock
 * through relaxed atomics. The stopping and running flags tie stop and clearAndWait to the loop.
 */
#include "core/net/ChunkWorker.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/geometry/Config.h"

ChunkWorker::ChunkWorker(Report report) : report(std::move(report)) {}

ChunkWorker::~ChunkWorker() {
    stop();
}

void ChunkWorker::start() {
    std::lock_guard lock(chunkTasksLock);
    // stop() empties this list, so a later start() can launch a new thread.
    if (!workers.empty()) return;
    stopping = false;
    workers.emplace_back([this] { workLoop(); });
}

void ChunkWorker::stop() {
    std::vector<std::thread> ending;
    std::vector<ChunkTask> dropped;
    {
        std::lock_guard lock(chunkTasksLock);
        stopping = true;
        dropped.swap(chunkTasks);
        // Taken out under the lock but joined after it is released: the worker needs that lock to
        // finish its job and to see stopping.
        ending.swap(workers);
    }
    chunkTasksChanged.notify_all();
    for (auto& w : ending)
        if (w.joinable()) w.join();
}

void ChunkWorker::queue(Int2D chunk, Action action) {
    {
        std::lock_guard lock(chunkTasksLock);
        chunkTasks.push_back({chunk, std::move(action)});
    }
    chunkTasksChanged.notify_one();
}

void ChunkWorker::clear() {
    std::vector<ChunkTask> dropped;
    {
        std::lock_guard lock(chunkTasksLock);
        dropped.swap(chunkTasks);
    }
    // The jobs' functions are released outside the lock: what they hold may queue on release.
}

void ChunkWorker::clearAndWait() {
    std::vector<ChunkTask> dropped;
    {
        std::unique_lock lock(chunkTasksLock);
        dropped.swap(chunkTasks);
        // Waiting releases the lock, so jobs queued meanwhile are kept, and one that starts before
        // this thread wakes prolongs the wait.
        jobFinished.wait(lock, [&] { return !running; });
    }
}

size_t ChunkWorker::pendingCount() const {
    std::lock_guard lock(chunkTasksLock);
    return chunkTasks.size();
}

void ChunkWorker::setCameraPosition(engine::Vector3 position) {
    lastCamPosition.x.store(position.x, std::memory_order_relaxed);
    lastCamPosition.y.store(position.y, std::memory_order_relaxed);
    lastCamPosition.z.store(position.z, std::memory_order_relaxed);
}

engine::Vector3 ChunkWorker::cameraPosition() const {
    return {lastCamPosition.x.load(std::memory_order_relaxed),
            lastCamPosition.y.load(std::memory_order_relaxed),
            lastCamPosition.z.load(std::memory_order_relaxed)};
}

size_t ChunkWorker::nearest(const std::vector<ChunkTask>& tasks, engine::Vector3 camera) {
    size_t best = 0;
    float bestDistance = FLT_MAX;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Int2D c = tasks[i].chunk;
        // The half moves from the chunk's corner to its centre: with a size of 10, chunk 2 is
        // measured at 25. Centres lie at height 0, so dy is the same for every job.
        const float dx =
            camera.x - (static_cast<float>(c.x) + 0.5f) * static_cast<float>(Config::chunksize_x);
        const float dy = camera.y;
        const float dz = camera.z - (static_cast<float>(c.y) + 0.5f) * Config::chunksize_y;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < bestDistance) {  // strictly nearer: of equal ones the earliest stays
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void ChunkWorker::workLoop() {
    for (;;) {
        Action job;
        {
            std::unique_lock lock(chunkTasksLock);
            chunkTasksChanged.wait(lock, [&] { return stopping || !chunkTasks.empty(); });
            if (stopping) return;
            const size_t i = nearest(chunkTasks, cameraPosition());
            job = std::move(chunkTasks[i].action);
            chunkTasks.erase(chunkTasks.begin() + static_cast<std::ptrdiff_t>(i));
            // Set under the same lock that removes the job, so clearAndWait never finds a job that
            // is neither pending nor running.
            running = true;
        }
        try {
            if (job) job();
        } catch (const std::exception& e) {
            report(e);
        } catch (...) {
            report(std::runtime_error("a chunk task threw a non-standard exception"));
        }
        // Releases what the job captured before running turns false, so a thread leaving
        // clearAndWait knows those captures are gone too.
        job = nullptr;
        {
            std::lock_guard lock(chunkTasksLock);
            running = false;
        }
        jobFinished.notify_all();
    }
}
