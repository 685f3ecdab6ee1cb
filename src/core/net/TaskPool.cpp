/*
 * Queues callables and runs them on detached threads: post either starts a thread or wakes a
 * waiting one, and each run loop takes one task at a time and calls it outside the mutex that
 * guards the queue and the counters.
 */
#include "core/net/TaskPool.h"

#include <thread>

TaskPool& TaskPool::shared() {
    // Never destroyed: its threads may still be finishing a task while the process ends.
    static TaskPool* pool = new TaskPool();
    return *pool;
}

void TaskPool::post(std::function<void()> task) {
    bool spawn = false;
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        // A woken thread counts as idle until it holds the lock again, so the whole queue is
        // compared: with one idle thread, a second quick post sees 2 > 1 and spawns.
        if (tasks.size() > idle && threads < MAX_THREADS) {
            ++threads;
            spawn = true;
        }
    }
    if (spawn)
        std::thread([this] { run(); }).detach();
    else
        wake.notify_one();
}

size_t TaskPool::threadCount() const {
    std::lock_guard lock(mutex);
    return threads;
}

bool TaskPool::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return finished.wait_for(lock, timeout, [&] { return tasks.empty() && running == 0; });
}

void TaskPool::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        wake.wait(lock, [&] { return !tasks.empty(); });
        --idle;
        auto task = std::move(tasks.front());
        tasks.pop_front();
        ++running;
        lock.unlock();
        task();  // wrapped by its poster; nothing escapes
        // Frees the captures unlocked, and before waitUntilIdle can see the pool as idle.
        task = nullptr;
        lock.lock();
        --running;
        finished.notify_all();
    }
}
