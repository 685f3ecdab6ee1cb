#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

// Multicast event for the static change notifications. Subscriptions are RAII handles. Adding and
// releasing a listener are safe from any thread; raising is for the main thread, and the listeners run
// on the thread that raises. A listener released while the event is being raised is not called
// afterwards; released from another thread, a call to it that has already begun may still be running.
// One Subscription handle is used by one thread at a time.
template <class... Args>
class Event {
    struct Slot {
        explicit Slot(std::function<void(Args...)> f) : fn(std::move(f)) {}
        const std::function<void(Args...)> fn;
        std::atomic<bool> live{true};
    };
    using List = std::vector<std::shared_ptr<Slot>>;

    // The listener list is replaced whole on every change, never changed in place: a raise walks the
    // list it took at its start while others add and release, without holding the lock.
    struct Slots {
        std::mutex lock;
        std::shared_ptr<const List> list = std::make_shared<const List>();  // guarded by lock

        std::shared_ptr<const List> current() {
            std::lock_guard guard(lock);
            return list;
        }
        // Replaces the list by edit(copy of it). The old list goes back to the caller and is released
        // after the lock: releasing a listener's function may release subscriptions of this event.
        template <class Edit>
        std::shared_ptr<const List> change(Edit edit) {
            std::lock_guard guard(lock);
            auto next = std::make_shared<List>(*list);
            edit(*next);
            return std::exchange(list, std::move(next));
        }
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        Subscription(Subscription&& o) noexcept : slots(std::move(o.slots)), slot(std::move(o.slot)) {}
        Subscription& operator=(Subscription&& o) noexcept {
            if (this != &o) {
                reset();
                slots = std::move(o.slots);
                slot = std::move(o.slot);
            }
            return *this;
        }
        ~Subscription() { reset(); }

        void reset() {
            if (auto s = slot.lock()) {
                s->live = false;
                if (auto all = slots.lock()) all->change([&](List& list) { std::erase(list, s); });
            }
            slot.reset();
            slots.reset();
        }
        bool active() const {
            auto s = slot.lock();
            return s && s->live;
        }

    private:
        friend class Event;
        Subscription(std::weak_ptr<Slots> all, std::weak_ptr<Slot> one)
            : slots(std::move(all)), slot(std::move(one)) {}
        std::weak_ptr<Slots> slots;
        std::weak_ptr<Slot> slot;
    };

    Event() : slots(std::make_shared<Slots>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Any thread.
    [[nodiscard]] Subscription subscribe(std::function<void(Args...)> fn) {
        auto s = std::make_shared<Slot>(std::move(fn));
        slots->change([&](List& list) { list.push_back(s); });
        return Subscription(slots, s);
    }

    // Main thread. Listeners added while raising are not called in this round. A listener's exception
    // goes to the caller; the event stays usable.
    void invoke(Args... args) {
        const std::shared_ptr<const List> list = slots->current();
        for (const auto& s : *list) {
            if (s->live && s->fn) s->fn(args...);
        }
    }

    // Any thread.
    size_t listenerCount() const {
        size_t n = 0;
        for (const auto& s : *slots->current()) n += s->live ? 1 : 0;
        return n;
    }

private:
    std::shared_ptr<Slots> slots;
};

}  // namespace engine
