#pragma once

#include <exception>
#include <functional>

class TaskPool;

// Starts asynchronous tasks on the thread pool and returns at once. A task that ends with an exception
// is reported; nothing else follows it (no callback, no retry).
class AsyncTaskStarter {
public:
    using Report = std::function<void(const std::exception&)>;

    AsyncTaskStarter(TaskPool& pool, Report report);

    // Any thread.
    void start(std::function<void()> task) const;

private:
    TaskPool& pool;
    Report report;
};
