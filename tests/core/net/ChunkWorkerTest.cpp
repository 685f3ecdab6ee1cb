#include "core/net/ChunkWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Stopping while a job runs: the pending jobs are dropped, stop returns only after the running job
// ended, and the worker can be started again.
TEST(ChunkWorkerThreaded, StopLetsTheRunningJobFinishAndDropsThePendingOnes) {
    ChunkWorker worker([](const std::exception& e) { ADD_FAILURE() << e.what(); });
    worker.start();
    std::atomic<bool> entered{false}, firstDone{false};
    std::atomic<int> othersRan{0};
    worker.queue({0, 0}, [&] {
        entered = true;
        while (worker.pendingCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // stop is waiting by now
        firstDone = true;
    });
    while (!entered) std::this_thread::yield();
    for (int i = 1; i <= 3; ++i) worker.queue({i, 0}, [&] { ++othersRan; });
    worker.stop();
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(othersRan, 0);

    worker.start();
    std::mutex m;
    std::condition_variable cv;
    bool ran = false;
    worker.queue({5, 5}, [&] {
        std::lock_guard lock(m);
        ran = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return ran; }));
}

// Clearing and waiting while a job runs: the pending jobs are dropped, the call returns only after
// the running job ended, and the worker goes on with later jobs; with nothing running it returns at
// once.
TEST(ChunkWorkerThreaded, ClearAndWaitReturnsOnlyAfterTheRunningJob) {
    ChunkWorker worker([](const std::exception& e) { ADD_FAILURE() << e.what(); });
    worker.clearAndWait();
    worker.start();
    std::atomic<bool> entered{false}, firstDone{false};
    std::atomic<int> ran{0};
    worker.queue({0, 0}, [&] {
        entered = true;
        while (worker.pendingCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // clearAndWait is waiting by now
        firstDone = true;
    });
    while (!entered) std::this_thread::yield();
    for (int i = 1; i <= 3; ++i) worker.queue({i, 0}, [&] { ++ran; });
    worker.clearAndWait();
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(ran, 0);
    worker.queue({4, 0}, [&] { ++ran; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ran == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(ran, 1);
    worker.stop();
}
