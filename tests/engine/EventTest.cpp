/*
 * Checks how a multicast event and its subscription handles behave together, first on one thread
 * and then on several. Subscribing returns a handle that owns the listener's place; resetting the
 * handle, letting it leave scope or destroying the event ends that, and moving the handle passes
 * the place on. The tests raise the event with invoke and compare what the listeners recorded,
 * including when a listener changes the list or throws during the raise.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Event.h"

using engine::Event;

TEST(EngineEvent, MulticastInSubscriptionOrderUntilReleased) {
    Event<int, const std::string&> ev;
    std::vector<std::string> got;
    auto a = ev.subscribe([&](int n, const std::string& s) { got.push_back("a" + std::to_string(n) + s); });
    auto b = ev.subscribe([&](int n, const std::string& s) { got.push_back("b" + std::to_string(n) + s); });
    ev.invoke(1, "x");
    EXPECT_EQ(ev.listenerCount(), 2u);
    a.reset();
    EXPECT_FALSE(a.active());
    EXPECT_TRUE(b.active());
    ev.invoke(2, "y");
    {
        // The handle ends with this block, so the fourth raise reaches only b and the log has
        // "scoped" once.
        auto scoped = ev.subscribe([&](int, const std::string&) { got.push_back("scoped"); });
        ev.invoke(3, "z");
    }
    ev.invoke(4, "w");
    EXPECT_EQ(got, (std::vector<std::string>{"a1x", "b1x", "b2y", "b3z", "scoped", "b4w"}));
    EXPECT_EQ(ev.listenerCount(), 1u);
}

TEST(EngineEvent, ChangesWhileRaising) {
    struct Case {
        const char* name;
        std::vector<std::string> wantFirst, wantSecond;
    };
    // In each row the first raise meets the change half way. A listener released before its turn
    // is skipped at once, while one added during a raise waits for the next: the second row has
    // "added" only in wantSecond.
    const Case cases[] = {
        {"a listener releases a later one", {"first"}, {"first"}},
        {"a listener subscribes another", {"first", "second"}, {"first", "second", "added"}},
        {"a listener releases itself", {"first", "second"}, {"second"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        Event<> ev;
        std::vector<std::string> got;
        Event<>::Subscription first, second, added;
        first = ev.subscribe([&] {
            got.push_back("first");
            if (i == 0) second.reset();
            // The guard keeps the second raise from subscribing again, which would replace the
            // listener that raise is about to reach.
            if (i == 1 && !added.active()) added = ev.subscribe([&] { got.push_back("added"); });
            // Releases the listener whose body is still running; second must still get its turn in
            // the same raise.
            if (i == 2) first.reset();
        });
        second = ev.subscribe([&] { got.push_back("second"); });
        ev.invoke();
        EXPECT_EQ(got, c.wantFirst);
        got.clear();
        ev.invoke();
        EXPECT_EQ(got, c.wantSecond);
    }
}

TEST(EngineEvent, SubscriptionsOutliveTheEventAndMove) {
    Event<>::Subscription kept;
    int calls = 0;
    {
        Event<> ev;
        Event<>::Subscription moved = ev.subscribe([&] { ++calls; });
        kept = std::move(moved);
        EXPECT_FALSE(moved.active());
        ev.invoke();
        EXPECT_TRUE(kept.active());
    }
    EXPECT_FALSE(kept.active());
    kept.reset();  // releasing after the event is gone is harmless
    EXPECT_EQ(calls, 1);
}

TEST(EngineEvent, ThrowingListenerLeavesTheEventUsable) {
    Event<> ev;
    auto captured = std::make_shared<int>(0);
    // Watches without owning, so it expires only once the listener that took the shared pointer by
    // move has been destroyed.
    std::weak_ptr<int> watch = captured;
    auto thrower = ev.subscribe([] { throw std::runtime_error("listener"); });
    EXPECT_THROW(ev.invoke(), std::runtime_error);
    thrower.reset();

    // A listener released after the throw is dropped, and what it captured is freed.
    auto holder = ev.subscribe([c = std::move(captured)] { ++*c; });
    ev.invoke();
    holder.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ev.listenerCount(), 0u);
}

TEST(EngineEvent, ReleasingAListenerThatHoldsAnotherSubscriptionOfTheSameEvent) {
    Event<> ev;
    // The inner handle ends up inside the outer listener's capture, so destroying that listener
    // releases a second one while the first release is still under way.
    auto inner = std::make_shared<Event<>::Subscription>(ev.subscribe([] {}));
    auto outer = ev.subscribe([held = std::move(inner)] {});
    EXPECT_EQ(ev.listenerCount(), 2u);
    outer.reset();  // releases the inner one with it
    EXPECT_EQ(ev.listenerCount(), 0u);
}

// Threads add, move and release listeners while the main thread raises: no listener is lost or called
// twice, and released ones are gone once their threads are done.
TEST(EngineEventThreaded, ThreadsSubscribeAndReleaseWhileTheMainThreadRaises) {
    Event<int> ev;
    constexpr int threads = 4, rounds = 2'000;
    int keptCalls = 0;  // main thread only
    auto kept = ev.subscribe([&](int) { ++keptCalls; });
    std::atomic<int> done{0};
    std::atomic<int64_t> transientCalls{0};
    std::latch go(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            go.arrive_and_wait();
            for (int i = 0; i < rounds; ++i) {
                auto a = ev.subscribe([&](int) { ++transientCalls; });
                auto b = ev.subscribe([](int) {});
                // Hands b's place over while a raise may be going through the list; moved releases
                // it at the end of the round.
                Event<int>::Subscription moved = std::move(b);
                a.reset();
            }
            ++done;
        });
    }
    go.arrive_and_wait();
    // Counts the raises, which may be none if the workers finish first; the kept listener must
    // match it exactly.
    int raised = 0;
    while (done < threads) ev.invoke(raised++);
    for (auto& w : workers) w.join();

    EXPECT_EQ(keptCalls, raised);
    EXPECT_EQ(ev.listenerCount(), 1u);
    // The workers are joined, so their handles are gone and one more raise must leave this count
    // unchanged.
    const int64_t transient = transientCalls;
    ev.invoke(-1);
    EXPECT_EQ(transientCalls, transient);
    EXPECT_EQ(keptCalls, raised + 1);
}
