#include "core/net/CallbackQueues.h"

#include <stdexcept>

void CallbackQueues::addInstant(Action action, LifetimeCheck check) {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    instantQueue.push_back({std::move(check), std::move(action)});
}

void CallbackQueues::addOneByOne(Action action, LifetimeCheck check) {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    oneByOneQueue.push_back({std::move(check), std::move(action)});
}

size_t CallbackQueues::instantCount() const {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    return instantQueue.size();
}

size_t CallbackQueues::oneByOneCount() const {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    return oneByOneQueue.size();
}

namespace {

// Runs one entry if its owner is alive; whether it ran. Throws what the entry throws.
template <class E>
bool runIfAlive(E& e) {
    if (e.check && !e.check()) return false;
    if (e.action) e.action();
    return true;
}

}  // namespace

void CallbackQueues::drain(const std::function<void(const std::exception&)>& report) {
    auto fail = [&](const std::exception& e) {
        try {
            report(e);
        } catch (...) {
        }
    };
    // Instant queue: take what is queued, run it outside the lock, and repeat until nothing new came.
    for (;;) {
        std::deque<Entry> batch;
        {
            std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
            if (instantQueue.empty()) break;
            batch.swap(instantQueue);
        }
        while (!batch.empty()) {
            Entry e = std::move(batch.front());
            batch.pop_front();
            try {
                runIfAlive(e);
            } catch (...) {
                {
                    // What was behind the failing entry goes back in front of anything posted since.
                    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
                    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                        instantQueue.push_front(std::move(*it));
                }
                try {
                    throw;
                } catch (const std::exception& ex) {
                    fail(ex);
                } catch (...) {
                    fail(std::runtime_error("a main-thread callback threw a non-standard exception"));
                }
                return;
            }
        }
    }
    // One-by-one queue: dead entries are dropped until one live entry has run.
    for (;;) {
        Entry e;
        {
            std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
            if (oneByOneQueue.empty()) return;
            e = std::move(oneByOneQueue.front());
            oneByOneQueue.pop_front();
        }
        try {
            if (runIfAlive(e)) return;
        } catch (const std::exception& ex) {
            fail(ex);
            return;
        } catch (...) {
            fail(std::runtime_error("a main-thread callback threw a non-standard exception"));
            return;
        }
    }
}
