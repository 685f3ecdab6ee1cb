#include "core/net/MyTaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <stdexcept>
#include <thread>

#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "engine/Engine.h"
#include "platform/FakeCrashReporter.h"
#include "platform/Platform.h"

namespace {

// The engine, the registry with the task manager and crash reporting, and platform test doubles.
class TaskManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        engine::GameObject* keep = eng->createObject("KeepAlive_G");
        keep->setActive(false);
        g = keep->addComponent<G>();
        tasks = keep->addComponent<MyTaskManager>();
        g->myTaskManager = tasks;
        g->reportingSetup = keep->addComponent<ReportingSetup>();
        keep->setActive(true);
        doubles.doubles().crashReporter.finishCheck(true);
        eng->step(0);
    }
    void TearDown() override { eng.reset(); }

    std::vector<platform::CrashReporter::Report> reports() {
        return doubles.doubles().crashReporter.reports();
    }
    MyTaskManager::LifetimeCheck aliveWhile(const engine::Component* c) {
        auto token = c->lifeToken();
        return [token] { return token.alive(); };
    }
    MyTaskManager::LifetimeCheck always() {
        return [] { return true; };
    }
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 5'000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    platform::Platform doubles = platform::Platform::testDoubles();
    platform::Platform::Use useDoubles{doubles};
    std::unique_ptr<engine::Engine> eng;
    G* g = nullptr;
    MyTaskManager* tasks = nullptr;
};

class Owner final : public engine::Component {};

using MyTaskManagerDrain = TaskManagerFixture;
using MyTaskManagerThreaded = TaskManagerFixture;

}  // namespace

TEST_F(MyTaskManagerDrain, EntriesOfDestroyedOwnersAreDroppedTheRestRunInOrder) {
    auto* gone = eng->createObject("gone")->addComponent<Owner>();
    auto* stays = eng->createObject("stays")->addComponent<Owner>();
    std::vector<std::string> ran;
    tasks->addInstantQueueAction([&] { ran.push_back("a"); }, aliveWhile(stays));
    tasks->addInstantQueueAction([&] { ran.push_back("dead"); }, aliveWhile(gone));
    tasks->addInstantQueueAction([&] { ran.push_back("b"); }, aliveWhile(stays));
    eng->destroy(&gone->gameObject());
    EXPECT_TRUE(ran.empty());  // nothing runs before the next frame
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(MyTaskManagerDrain, EntriesPostedByARunningEntryRunInTheSameDrain) {
    std::vector<int> ran;
    tasks->addInstantQueueAction(
        [&] {
            ran.push_back(1);
            tasks->addInstantQueueAction([&] { ran.push_back(3); }, always());
        },
        always());
    tasks->addInstantQueueAction([&] { ran.push_back(2); }, always());
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(MyTaskManagerDrain, EntriesOtherThreadsPostWhileADrainRunsWaitForTheNextFrame) {
    std::vector<std::string> ran;
    tasks->addInstantQueueAction(
        [&] {
            ran.push_back("first");
            // Another thread posts while this drain runs; its entry is for the next frame.
            std::thread([&] {
                tasks->addInstantQueueAction([&] { ran.push_back("other"); }, always());
            }).join();
            tasks->addInstantQueueAction([&] { ran.push_back("mine"); }, always());
        },
        always());
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "mine"}));
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "mine", "other"}));
}

TEST_F(MyTaskManagerDrain, OneByOneRunsOneLiveEntryPerFrame) {
    auto* gone = eng->createObject("gone")->addComponent<Owner>();
    std::vector<int> ran;
    tasks->addOneByOneQueueAction([&] { ran.push_back(0); }, aliveWhile(gone));
    for (int i = 1; i <= 3; ++i) tasks->addOneByOneQueueAction([&ran, i] { ran.push_back(i); }, always());
    eng->destroy(&gone->gameObject());
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<int>{1}));  // the dead entry in front did not use up the frame
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(MyTaskManagerDrain, AThrowingEntryIsReportedAndTheOnesBehindItRunNextFrame) {
    std::vector<int> ran;
    tasks->addInstantQueueAction([&] { ran.push_back(1); }, always());
    tasks->addInstantQueueAction([] { throw std::runtime_error("UNKNOWN ACTION!!!"); }, always());
    tasks->addInstantQueueAction([&] { ran.push_back(2); }, always());
    tasks->addOneByOneQueueAction([&] { ran.push_back(9); }, always());
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].message, "UNKNOWN ACTION!!!");
    tasks->addInstantQueueAction([&] { ran.push_back(3); }, always());  // posted later: runs after 2
    eng->step(0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 9}));
}

TEST_F(MyTaskManagerDrain, ReportBeforeTheRegistryExistsOnlyLogs) {
    eng.reset();  // no G any more
    EXPECT_EQ(G::S, nullptr);
    MyTaskManager::reportException(std::runtime_error("DISK FILE CORRUPTED settings"));
    EXPECT_TRUE(reports().empty());
}

TEST_F(MyTaskManagerThreaded, FourProducersPostingTenThousandCallbacksAllRunInTheirOrder) {
    constexpr int perProducer = 2'500;
    std::vector<std::vector<int>> seen(4);
    std::latch go(4);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            go.arrive_and_wait();
            for (int i = 0; i < perProducer; ++i)
                tasks->addInstantQueueAction([&seen, p, i] { seen[p].push_back(i); }, [] { return true; });
        });
    }
    for (int frame = 0; frame < 10'000; ++frame) {
        eng->step(0);
        size_t total = 0;
        for (auto& s : seen) total += s.size();
        if (total == 4u * perProducer) break;
        std::this_thread::yield();
    }
    for (auto& t : producers) t.join();
    eng->step(0);
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) ASSERT_EQ(seen[p][i], i);
    }
}

TEST_F(MyTaskManagerThreaded, StartAsyncRunsOffTheMainThreadAndReportsFailures) {
    std::atomic<bool> ran{false};
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> offMain{false};
    MyTaskManager::startAsync([&] {
        offMain = std::this_thread::get_id() != mainThread;
        ran = true;
    });
    MyTaskManager::startAsync([] { throw std::runtime_error("load failed"); });
    ASSERT_TRUE(waitFor([&] { return ran.load() && !reports().empty(); }));
    EXPECT_TRUE(offMain);
    EXPECT_EQ(reports()[0].message, "load failed");
}

namespace {

// Holds the chunk worker inside a first job until released, so the jobs behind it are all waiting
// when it chooses the next one.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;
    void enterAndWait() {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void waitEntered() {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

}  // namespace

TEST_F(MyTaskManagerThreaded, ChunkJobsRunNearestFirstTiesInQueueOrder) {
    const struct Case {
        const char* what;
        engine::Vector3 camera;
        std::vector<Int2D> queued;
        std::vector<Int2D> order;
    } cases[] = {
        {"nearest first", {300, 100, 50}, {{0, 0}, {5, 5}, {1, 0}}, {{1, 0}, {0, 0}, {5, 5}}},
        // (0, 0) and (2, 0) lie 240 units either side of the camera; (1, 3) is far.
        {"ties in queue order", {360, 0, 103.92305f}, {{1, 3}, {2, 0}, {0, 0}}, {{2, 0}, {0, 0}, {1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tasks->setLastCamPosition(c.camera);
        Gate gate;
        std::mutex m;
        std::vector<Int2D> ran;
        tasks->queueChunkTask({99, 99}, [&] { gate.enterAndWait(); });
        gate.waitEntered();
        for (Int2D chunk : c.queued)
            tasks->queueChunkTask(chunk, [&, chunk] {
                std::lock_guard lock(m);
                ran.push_back(chunk);
            });
        gate.release();
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(m);
            return ran.size() == c.queued.size();
        }));
        std::lock_guard lock(m);
        EXPECT_EQ(ran, c.order);
    }
}

TEST_F(MyTaskManagerThreaded, ClearingTheQueueLetsTheRunningJobFinish) {
    Gate gate;
    std::atomic<bool> firstDone{false};
    std::atomic<int> othersRan{0};
    tasks->queueChunkTask({0, 0}, [&] {
        gate.enterAndWait();
        firstDone = true;
    });
    gate.waitEntered();
    for (int i = 1; i <= 3; ++i) tasks->queueChunkTask({i, 0}, [&] { ++othersRan; });
    tasks->clearChunkTasks();
    EXPECT_EQ(tasks->pendingChunkTaskCount(), 0u);
    gate.release();
    ASSERT_TRUE(waitFor([&] { return firstDone.load(); }));
    // A job queued afterwards still runs: the worker goes on.
    std::atomic<bool> later{false};
    tasks->queueChunkTask({7, 7}, [&] { later = true; });
    ASSERT_TRUE(waitFor([&] { return later.load(); }));
    EXPECT_EQ(othersRan.load(), 0);
}

TEST_F(MyTaskManagerThreaded, AFailingChunkJobIsReportedAndTheWorkerGoesOn) {
    std::atomic<bool> next{false};
    tasks->queueChunkTask({0, 0}, [] { throw std::runtime_error("DISK FILE CORRUPTED chunk_0_0"); });
    tasks->queueChunkTask({0, 0}, [&] { next = true; });
    ASSERT_TRUE(waitFor([&] { return next.load(); }));
    ASSERT_TRUE(waitFor([&] { return reports().size() == 1; }));
    EXPECT_EQ(reports()[0].message, "DISK FILE CORRUPTED chunk_0_0");
}

TEST(MyTaskManagerChoice, NearestChunkTaskOverTheList) {
    std::vector<MyTaskManager::ChunkTask> list;
    for (Int2D c : {Int2D{0, 0}, Int2D{5, 5}, Int2D{1, 0}}) list.push_back({c, nullptr});
    EXPECT_EQ(MyTaskManager::nearestChunkTask(list, {300, 100, 50}), 2u);
    // The camera's height adds the same to every distance and changes nothing.
    EXPECT_EQ(MyTaskManager::nearestChunkTask(list, {300, 5'000, 50}), 2u);
    EXPECT_EQ(MyTaskManager::nearestChunkTask(list, {1'300, 0, 1'100}), 1u);
}
