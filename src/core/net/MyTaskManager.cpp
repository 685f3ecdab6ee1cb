#include "core/net/MyTaskManager.h"

#include <cxxabi.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <shared_mutex>
#include <stdexcept>
#include <typeinfo>

#include "core/app/G.h"
#include "core/app/ReportingSetup.h"
#include "core/geometry/Config.h"
#include "core/net/TaskPool.h"

namespace {

std::string typeName(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return out;
}

// Where reports go besides the error log: the registry's crash reporting, taken when the task manager
// wakes and let go when it is destroyed. Reports come from any thread, so they never read the
// registry themselves, and the destruction waits for a report that is being handed over.
std::shared_mutex reportingLock;
ReportingSetup* reportingTarget = nullptr;  // guarded by reportingLock

}  // namespace

void MyTaskManager::addInstantQueueAction(Action action, LifetimeCheck check) {
    queues->addInstant(std::move(action), std::move(check));
}

void MyTaskManager::addOneByOneQueueAction(Action action, LifetimeCheck check) {
    queues->addOneByOne(std::move(action), std::move(check));
}

void MyTaskManager::startAsync(std::function<void()> task) {
    TaskPool::shared().post([task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            reportException(e);
        } catch (...) {
            reportException(std::runtime_error("an asynchronous task threw a non-standard exception"));
        }
    });
}

void MyTaskManager::reportException(const std::exception& error) {
    try {
        std::cerr << "[error] " << typeName(error) << ": " << error.what() << "\n";
        std::shared_lock lock(reportingLock);
        if (reportingTarget) reportingTarget->logException(error);
    } catch (...) {
        // Reporting must never be the thing that fails.
    }
}

void MyTaskManager::queueChunkTask(Int2D chunk, Action action) {
    {
        std::lock_guard lock(chunkTasksLock);
        chunkTasks.push_back({chunk, std::move(action)});
    }
    chunkTasksChanged.notify_one();
}

void MyTaskManager::clearChunkTasks() {
    std::lock_guard lock(chunkTasksLock);
    chunkTasks.clear();
}

size_t MyTaskManager::pendingChunkTaskCount() const {
    std::lock_guard lock(chunkTasksLock);
    return chunkTasks.size();
}

void MyTaskManager::setLastCamPosition(engine::Vector3 position) {
    std::lock_guard lock(camLock);
    lastCamPosition = position;
}

engine::Vector3 MyTaskManager::getLastCamPosition() const {
    std::lock_guard lock(camLock);
    return lastCamPosition;
}

size_t MyTaskManager::nearestChunkTask(const std::vector<ChunkTask>& tasks, engine::Vector3 camera) {
    size_t best = 0;
    float bestDistance = FLT_MAX;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Int2D c = tasks[i].chunk;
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

void MyTaskManager::awake() {
    {
        std::unique_lock lock(reportingLock);
        reportingTarget = G::S ? G::S->reportingSetup : nullptr;
    }
    workers.emplace_back([this] { workLoop(); });
}

void MyTaskManager::update(float) {
    queues->drain([](const std::exception& e) { reportException(e); });
}

void MyTaskManager::onDestroy() {
    {
        std::unique_lock lock(reportingLock);
        reportingTarget = nullptr;
    }
    {
        std::lock_guard lock(chunkTasksLock);
        stopWorkers = true;
        chunkTasks.clear();
    }
    chunkTasksChanged.notify_all();
    for (auto& w : workers)
        if (w.joinable()) w.join();
    workers.clear();
}

void MyTaskManager::workLoop() {
    for (;;) {
        Action job;
        {
            std::unique_lock lock(chunkTasksLock);
            chunkTasksChanged.wait(lock, [&] { return stopWorkers || !chunkTasks.empty(); });
            if (stopWorkers) return;
            const size_t i = nearestChunkTask(chunkTasks, getLastCamPosition());
            job = std::move(chunkTasks[i].action);
            chunkTasks.erase(chunkTasks.begin() + static_cast<std::ptrdiff_t>(i));
        }
        try {
            if (job) job();
        } catch (const std::exception& e) {
            reportException(e);
        } catch (...) {
            reportException(std::runtime_error("a chunk task threw a non-standard exception"));
        }
    }
}
