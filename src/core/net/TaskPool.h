#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// The thread pool that runs asynchronous tasks (requests, loads, registrations). Threads are made on
// demand, up to a limit, and live for the rest of the process; tasks wait in arrival order while every
// thread is busy. A task may block its thread (a request waits for its answer), so the limit is well
// above the number of requests that can run at once.
class TaskPool {
public:
    static constexpr size_t MAX_THREADS = 32;

    static TaskPool& shared();

    void post(std::function<void()> task);
    size_t threadCount() const;

private:
    TaskPool() = default;
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    size_t threads = 0;
    size_t idle = 0;
};
