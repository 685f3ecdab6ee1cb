#include "core/net/CallbackQueues.h"

#include <stdexcept>
#include <utility>

void CallbackQueues::addInstant(Action action, LifetimeCheck check) {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    auto& queue = drainingThread == std::this_thread::get_id() ? postedByDrain : instantQueue;
    queue.push_back({std::move(check), std::move(action)});
}

void CallbackQueues::addOneByOne(Action action, LifetimeCheck check) {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    oneByOneQueue.push_back({std::move(check), std::move(action)});
}

size_t CallbackQueues::instantCount() const {
    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
    return instantQueue.size() + postedByDrain.size();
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
    // Instant queue: the batch queued when the drain began, then, batch by batch, what the running
    // entries post; each runs outside the lock.
    std::deque<Entry> batch;
    {
        std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
        batch.swap(instantQueue);
        drainingThread = std::this_thread::get_id();
    }
    for (;;) {
        while (!batch.empty()) {
            Entry e = std::move(batch.front());
            batch.pop_front();
            try {
                runIfAlive(e);
            } catch (...) {
                {
                    // What was behind the failing entry, then what the drain posted, go back in
                    // front of anything other threads posted since.
                    std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
                    drainingThread = {};
                    for (auto& posted : postedByDrain) batch.push_back(std::move(posted));
                    postedByDrain.clear();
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
        std::lock_guard lock(CALLBACK_QUEUE_LOCKER);
        if (postedByDrain.empty()) {
            drainingThread = {};
            break;
        }
        batch.swap(postedByDrain);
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
