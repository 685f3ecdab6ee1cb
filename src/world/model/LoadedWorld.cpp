/*
 * Keeps the list of background file writes behind one mutex, so threads can add or count them
 * while another waits.
 */
#include "world/model/LoadedWorld.h"

#include <chrono>

void LoadedWorld::addBackgroundTask(std::shared_future<void> task) {
    std::lock_guard guard(backgroundTasksLock);
    backgroundTasks.push_back(std::move(task));
}

size_t LoadedWorld::pendingBackgroundTaskCount() {
    std::lock_guard guard(backgroundTasksLock);
    size_t n = 0;
    for (const auto& t : backgroundTasks)
        if (t.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ++n;
    return n;
}

void LoadedWorld::awaitBackgroundTasks() {
    std::vector<std::shared_future<void>> earlier;
    {
        // Swapping under the lock and waiting after its release keeps addBackgroundTask from
        // blocking behind a slow write; tasks added meanwhile stay for the next call.
        std::lock_guard guard(backgroundTasksLock);
        earlier.swap(backgroundTasks);
    }
    for (auto& task : earlier) task.wait();
}
