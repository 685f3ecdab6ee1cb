#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Multicast event for the static change notifications. Subscriptions are RAII handles: a listener
// that is released while the event is being raised is not called afterwards. Main thread only.
template <class... Args>
class Event {
    struct Slot {
        std::function<void(Args...)> fn;
        bool live = true;
    };
    struct Slots {
        std::vector<std::shared_ptr<Slot>> list;
        int raising = 0;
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
            if (auto s = slot.lock()) s->live = false;
            if (auto all = slots.lock(); all && all->raising == 0) prune(*all);
            slot.reset();
            slots.reset();
        }
        bool active() const {
            auto s = slot.lock();
            return s && s->live;
        }

    private:
        friend class Event;
        Subscription(std::weak_ptr<Slots> all, std::weak_ptr<Slot> one) : slots(std::move(all)), slot(std::move(one)) {}
        std::weak_ptr<Slots> slots;
        std::weak_ptr<Slot> slot;
    };

    Event() : slots(std::make_shared<Slots>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void(Args...)> fn) {
        auto s = std::make_shared<Slot>(Slot{std::move(fn), true});
        slots->list.push_back(s);
        return Subscription(slots, s);
    }

    // Listeners added while raising are not called in this round. A listener's exception goes to
    // the caller; the event stays usable.
    void invoke(Args... args) {
        struct Raising {
            std::shared_ptr<Slots> all;
            explicit Raising(std::shared_ptr<Slots> a) : all(std::move(a)) { ++all->raising; }
            ~Raising() {
                if (--all->raising == 0) prune(*all);
            }
        } raising(slots);
        const size_t n = raising.all->list.size();
        for (size_t i = 0; i < n; ++i) {
            auto s = raising.all->list[i];
            if (s->live && s->fn) s->fn(args...);
        }
    }

    size_t listenerCount() const {
        size_t n = 0;
        for (auto& s : slots->list) n += s->live ? 1 : 0;
        return n;
    }

private:
    static void prune(Slots& all) {
        std::erase_if(all.list, [](const std::shared_ptr<Slot>& s) { return !s->live; });
    }
    std::shared_ptr<Slots> slots;
};

}  // namespace engine
