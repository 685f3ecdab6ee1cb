#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// The two queues of work for the main thread: every live entry of the instant queue runs in the next
// drain, at most one live entry of the one-by-one queue does. Each entry carries a lifetime check of
// whoever posted it, evaluated on the main thread just before the entry would run; a dead entry is
// dropped. Posting is a short locked append from any thread. Shared by the task manager and the pool
// tasks that post to it, so a task that ends after the app-wide object is gone still posts safely.
class CallbackQueues {
public:
    using Action = std::function<void()>;
    using LifetimeCheck = std::function<bool()>;

    void addInstant(Action action, LifetimeCheck check);
    void addOneByOne(Action action, LifetimeCheck check);

    // Main thread, once per frame: runs the instant queue in posting order as it stood when the drain
    // began, then what the drain's own entries post meanwhile (they run on this thread), then at most
    // one live one-by-one entry. Entries that other threads post while the drain runs wait for the
    // next drain, so a thread that posts without pause cannot keep a frame from ending. The lock is
    // not held while an entry runs. An entry that throws ends the drain: the exception goes to
    // `report`, the entries behind it (and those its batch posted) stay queued, in front, for the next
    // drain.
    void drain(const std::function<void(const std::exception&)>& report);

    size_t instantCount() const;
    size_t oneByOneCount() const;

private:
    struct Entry {
        LifetimeCheck check;
        Action action;
    };

    mutable std::mutex CALLBACK_QUEUE_LOCKER;  // guards the queues and drainingThread
    std::deque<Entry> instantQueue;
    std::deque<Entry> oneByOneQueue;
    // While a drain runs: its thread, and the instant entries that thread posted since the drain
    // began (they run in the same drain, after the batch it took).
    std::thread::id drainingThread;
    std::deque<Entry> postedByDrain;
};
