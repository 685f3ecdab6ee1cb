#pragma once

#include <chrono>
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
    // Waits until no task is waiting or running, or until `timeout` passed; whether none is. For the
    // end of the program: what the tasks use is torn down only once they ended (or the wait gave up on
    // one that does not end).
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    TaskPool() = default;
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;  // a task ended
    std::deque<std::function<void()>> tasks;
    size_t running = 0;
    size_t threads = 0;
    size_t idle = 0;
};
