#include "core/net/ErrorSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

// Threads report while the target changes: once attach returns, the old target is never called
// again, so what it stands for may go.
TEST(ErrorSinkThreaded, AnOldTargetIsDoneOnceAttachReturns) {
    ErrorSink sink;
    constexpr int threads = 4, perThread = 250;  // each report also goes to the error log
    std::atomic<int> done{0};
    std::atomic<int> handed{0};
    std::latch go(threads + 1);
    std::vector<std::thread> reporters;
    for (int t = 0; t < threads; ++t) {
        reporters.emplace_back([&] {
            go.arrive_and_wait();
            for (int i = 0; i < perThread; ++i) sink.report(std::runtime_error("anomaly"));
            ++done;
        });
    }
    // A target before the reporters start, so that some reports reach one however the threads run.
    sink.attach([&handed](const std::exception&) { ++handed; });
    go.arrive_and_wait();
    while (done < threads) {
        auto alive = std::make_shared<std::atomic<bool>>(true);
        auto calledWhileDead = std::make_shared<std::atomic<bool>>(false);
        sink.attach([alive, calledWhileDead, &handed](const std::exception&) {
            if (!*alive) *calledWhileDead = true;
            ++handed;
        });
        std::this_thread::yield();
        sink.attach(nullptr);
        *alive = false;  // what the target stood for goes now
        EXPECT_FALSE(*calledWhileDead);
    }
    for (auto& r : reporters) r.join();
    EXPECT_GT(handed.load(), 0);
}
