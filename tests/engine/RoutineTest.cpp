/*
 * Drives the engine clock and the routines that components start, using simulated steps in place
 * of real waiting. The clock tests compare Unix milliseconds, engine time and frame counts after
 * known steps, once with a second thread reading along. The routine tests start delayed, repeating
 * and per-frame callbacks on a Probe, step the engine, and check in which frame each callback ran
 * and what ends it. Inside a frame, frameCount() still gives the number of finished frames, and
 * the frame arithmetic here depends on that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "Probe.h"
#include "engine/Engine.h"

using engine::Engine;
using engine::EngineOptions;
using engine::Routine;
using enginetest::Probe;

TEST(EngineClock, StepsGiveUnixMillisAndDeltaWithoutWaiting) {
    struct Case {
        float dt;
        int frames;
        int64_t wantMs;
    };
    // Milliseconds are cut off, not rounded: three steps of 0.0166 s make 49.8 ms and read as 49.
    // The fraction has to carry over between steps, or 60 steps of 1/60 s would lose time and miss
    // 1000.
    const Case cases[] = {
        {1.f / 60.f, 60, 1000},
        {0.1f, 10, 1000},
        {0.25f, 4, 1000},
        {0.0166f, 3, 49},
        {0.f, 5, 0},
        {1.f / 30.f, 36'000, 1'200'000},  // 20 minutes, no real wait
        // Decimal steps whose float lies just below them still add up exactly.
        {0.01f, 500, 5000},
        {0.001f, 1000, 1000},
        {0.7f, 10, 7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dt << " x " << c.frames);
        Engine eng;
        const int64_t start = eng.nowMs();
        EXPECT_EQ(start, EngineOptions{}.startUnixMs);
        for (int i = 0; i < c.frames; ++i) eng.step(c.dt);
        EXPECT_EQ(eng.nowMs() - start, c.wantMs);
        EXPECT_EQ(eng.frameCount(), c.frames);
        EXPECT_FLOAT_EQ(eng.deltaTime(), c.dt);
        // Engine time is a float, so it gets a tolerance, while the millisecond clock above must
        // match exactly.
        EXPECT_NEAR(eng.time(), c.dt * static_cast<float>(c.frames), 1e-3);
    }
}

TEST(EngineClock, FixedDeltaAndSettableTime) {
    EngineOptions opts;
    opts.startUnixMs = 1'000'000;
    opts.fixedDelta = 0.5f;
    Engine eng(opts);
    eng.runFrames(4);
    // Four frames of 0.5 s add 2000 ms to the chosen start.
    EXPECT_EQ(eng.nowMs(), 1'002'000);
    EXPECT_FLOAT_EQ(eng.time(), 2.f);
    EXPECT_FLOAT_EQ(eng.deltaTime(), 0.5f);

    // Moving the clock runs no frame and leaves engine time alone.
    eng.advanceClock(60'000);
    EXPECT_EQ(eng.nowMs(), 1'062'000);
    EXPECT_EQ(eng.frameCount(), 4);
    EXPECT_FLOAT_EQ(eng.time(), 2.f);
    eng.setClockUnixMs(5);
    EXPECT_EQ(eng.nowMs(), 5);
    eng.step(-1.f);  // a negative step counts as zero
    EXPECT_EQ(eng.nowMs(), 5);
    EXPECT_FLOAT_EQ(eng.deltaTime(), 0.f);

    int ran = 0;
    // The predicate turns true on its third call, yet only two frames are added below, so it is
    // asked before the first frame as well as after each one.
    EXPECT_TRUE(eng.runUntil([&] { return ++ran == 3; }));
    // Four frames from runFrames, one from the negative step, two from runUntil.
    EXPECT_EQ(eng.frameCount(), 4 + 1 + 2);
    // With a limit of 5 frames, a condition that stays false ends in a false result instead of an
    // endless loop.
    EXPECT_FALSE(eng.runUntil([] { return false; }, 5));
}

TEST(EngineClockThreaded, WorkersReadTheClockWhileFramesRun) {
    Engine eng;
    const int64_t start = eng.nowMs();
    std::atomic<bool> stop{false};
    std::atomic<bool> monotonic{true};
    std::atomic<int64_t> lastSeen{0};
    std::thread worker([&] {
        // Starting from the initial time keeps lastSeen within the checked range even if stop is
        // set before the first read.
        int64_t prev = start;
        while (!stop.load()) {
            const int64_t t = eng.nowMs();
            if (t < prev) monotonic = false;
            prev = t;
        }
        lastSeen = prev;
    });
    for (int i = 0; i < 500; ++i) eng.step(0.01f);
    eng.advanceClock(1000);
    // Set only after the last clock change. The join then makes the worker's final values ready to
    // read.
    stop = true;
    worker.join();
    EXPECT_TRUE(monotonic.load());
    EXPECT_GE(lastSeen.load(), start);
    EXPECT_LE(lastSeen.load(), eng.nowMs());
    // 500 steps of 10 ms, plus the 1000 ms jump.
    EXPECT_EQ(eng.nowMs(), start + 5000 + 1000);
}

namespace {

enum class Where { BETWEEN_FRAMES, IN_UPDATE, IN_LATE_UPDATE };

// Frames run from the frame in which the routine was started (counted as frame 0 when started
// inside it) until it fires; -1 when it never fired in 400 frames.
int framesUntilAfterFires(float seconds, float dt, Where where) {
    int64_t startedIn = -1, firedIn = -1;  // outlive the engine, whose shutdown still calls the hook
    Engine eng;
    Probe* p = eng.createObject("host")->addComponent<Probe>(nullptr, "p");
    // One frame first, so the probe's first update is over before the hook is set and the measured
    // frames are ordinary ones.
    eng.step(dt);
    auto begin = [&] {
        startedIn = eng.frameCount();
        p->after(seconds, [&] { firedIn = eng.frameCount(); });
    };
    if (where == Where::BETWEEN_FRAMES) {
        begin();
        // Between frames, frameCount() already equals the number the next frame will see inside
        // its callbacks. Taking one off makes firing in that next frame count as 1, matching a
        // start inside a frame.
        --startedIn;  // the next frame is the first that counts
    } else {
        p->hook = [&](const std::string& call) {
            // The startedIn test lets only the first matching call start the routine; otherwise
            // each later frame would start another and move the starting point.
            if (startedIn < 0 && call == (where == Where::IN_UPDATE ? "update" : "lateUpdate")) begin();
        };
    }
    for (int i = 0; i < 400 && firedIn < 0; ++i) eng.step(dt);
    return firedIn < 0 ? -1 : static_cast<int>(firedIn - startedIn);
}

}  // namespace

TEST(EngineRoutine, AfterWaitsItsSecondsOfEngineTime) {
    struct Case {
        float seconds, dt;
        Where where;
        int wantFrames;
    };
    // A routine fires in the first frame at or past its delay: 1 s at 0.3 s steps needs four
    // frames, since three reach only 0.9. A delay of zero still waits for the next frame. Rounding
    // in sixty steps of 1/60 s must not push the call to frame 61.
    const Case cases[] = {
        {1.f, 1.f / 60.f, Where::BETWEEN_FRAMES, 60},
        {1.f, 1.f / 60.f, Where::IN_UPDATE, 60},
        {1.f, 1.f / 60.f, Where::IN_LATE_UPDATE, 60},
        {0.5f, 0.1f, Where::BETWEEN_FRAMES, 5},
        {0.5f, 0.1f, Where::IN_UPDATE, 5},
        {1.f, 0.3f, Where::BETWEEN_FRAMES, 4},
        {0.05f, 0.1f, Where::BETWEEN_FRAMES, 1},
        {0.f, 0.1f, Where::BETWEEN_FRAMES, 1},
        {2.5f, 1.f / 30.f, Where::IN_UPDATE, 75},
        {0.7f, 0.7f, Where::BETWEEN_FRAMES, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.seconds << " s at dt " << c.dt << " started " << static_cast<int>(c.where));
        EXPECT_EQ(framesUntilAfterFires(c.seconds, c.dt, c.where), c.wantFrames);
    }
}

TEST(EngineRoutine, EveryKeepsItsCadenceUntilItSaysStop) {
    Engine eng;
    Probe* p = eng.createObject("host")->addComponent<Probe>(nullptr, "p");
    std::vector<int64_t> firedIn;
    Routine r = p->every(0.25f, [&] {
        // The current frame is not yet counted, so one is added to number frames from 1.
        firedIn.push_back(eng.frameCount() + 1);
        return firedIn.size() < 4;
    });
    EXPECT_TRUE(r.isRunning());
    for (int i = 0; i < 20; ++i) eng.step(0.1f);
    // Due at 0.25, 0.5, 0.75 and 1.0 s; each runs in the first frame at or past it.
    EXPECT_EQ(firedIn, (std::vector<int64_t>{3, 5, 8, 10}));
    EXPECT_FALSE(r.isRunning());

    // A long frame runs a repeating routine once, not once per missed interval.
    int calls = 0;
    p->every(0.1f, [&] { return ++calls < 100; });
    // This step covers ten intervals of 0.1 s.
    eng.step(1.f);
    EXPECT_EQ(calls, 1);
}

TEST(EngineRoutine, EveryFrameGetsTheDelta) {
    Engine eng;
    Probe* p = eng.createObject("host")->addComponent<Probe>(nullptr, "p");
    std::vector<float> deltas;
    Routine r = p->everyFrame([&](float dt) {
        deltas.push_back(dt);
        // The third call returns false, so the 0.4 step below is not recorded.
        return deltas.size() < 3;
    });
    eng.step(0.1f);
    eng.step(0.2f);
    eng.step(0.3f);
    eng.step(0.4f);
    EXPECT_EQ(deltas, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_FALSE(r.isRunning());
}

TEST(EngineRoutine, StoppedByCallDisableDestroyOrException) {
    struct Case {
        const char* name;
        std::function<void(Engine&, Probe&, Routine&)> act;  // between starting and the due frame
        bool wantFired;
        size_t wantReports;
    };
    // Each action comes after one 0.1 s frame, well before the 0.5 s delay is up. Disabling ends a
    // routine for good: enabling the component again does not resume it.
    const Case cases[] = {
        {"left alone", [](Engine&, Probe&, Routine&) {}, true, 0},
        {"stopped", [](Engine&, Probe&, Routine& r) { r.stop(); }, false, 0},
        {"component disabled", [](Engine&, Probe& p, Routine&) { p.setEnabled(false); }, false, 0},
        {"object deactivated", [](Engine&, Probe& p, Routine&) { p.gameObject().setActive(false); }, false,
         0},
        {"disabled and enabled again",
         [](Engine&, Probe& p, Routine&) {
             p.setEnabled(false);
             p.setEnabled(true);
         },
         false, 0},
        {"object destroyed", [](Engine& e, Probe& p, Routine&) { e.destroy(&p.gameObject()); }, false, 0},
        {"stopAllRoutines", [](Engine&, Probe& p, Routine&) { p.stopAllRoutines(); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine eng;
        size_t reports = 0;
        eng.setExceptionReporter([&](const std::exception&, std::string_view) { ++reports; });
        Probe* p = eng.createObject("host")->addComponent<Probe>(nullptr, "p");
        bool fired = false;
        Routine r = p->after(0.5f, [&] { fired = true; });
        eng.step(0.1f);
        EXPECT_TRUE(r.isRunning());
        c.act(eng, *p, r);
        for (int i = 0; i < 10; ++i) eng.step(0.1f);
        EXPECT_EQ(fired, c.wantFired);
        // The handle is still usable after its component's object has been destroyed, and reports
        // false for finished and stopped routines alike.
        EXPECT_FALSE(r.isRunning());
        EXPECT_EQ(reports, c.wantReports);
    }
}

TEST(EngineRoutine, NeedsALiveComponentAndContainsExceptions) {
    Engine eng;
    std::vector<std::string> where;
    eng.setExceptionReporter([&](const std::exception&, std::string_view w) { where.emplace_back(w); });
    auto* sleeping = eng.createObject("sleeping");
    sleeping->setActive(false);
    Probe* asleep = sleeping->addComponent<Probe>(nullptr, "s");
    // A component on an inactive object gets a handle that is not running, and the callback is not
    // scheduled.
    EXPECT_FALSE(asleep->after(0.1f, [] {}).isRunning());

    Probe* p = eng.createObject("host")->addComponent<Probe>(nullptr, "p");
    int calls = 0, otherCalls = 0;
    // The return type is spelled out because the body only throws, and the lambda would otherwise
    // be deduced as returning void.
    Routine bad = p->every(0.1f, [&]() -> bool {
        ++calls;
        throw std::runtime_error("routine failed");
    });
    Routine good = p->every(0.1f, [&] { return ++otherCalls < 100; });
    // By the time the good routine has run three times, the failing one would have run again too
    // if the exception had not ended it.
    eng.runUntil([&] { return otherCalls >= 3; }, 100);
    EXPECT_EQ(calls, 1);  // a repeating routine that throws stops
    EXPECT_FALSE(bad.isRunning());
    EXPECT_TRUE(good.isRunning());
    EXPECT_EQ(where, (std::vector<std::string>{"routine"}));
    EXPECT_FALSE(Routine().isRunning());
}
