/*
 * Checks the frame counter in two ways: by feeding update() hand-made frame lengths, and through a
 * small world whose engine steps drive the counter together with the task manager. The rounding
 * test builds a bare engine for each case and reads the label. The timing tests share
 * CounterWorld: they queue times with addDebugTime(), step the engine and look at the debugs list,
 * the lines under the counter's first child and whether the counter is still active.
 */
#include "map/objects/FPSCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "account/G.h"
#include "core/net/MyTaskManager.h"

#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

TEST(FPSCounter, FramesPerSecondRoundedHalfToEven) {
    // Frame lengths that add up exactly to the polling time.
    struct Case {
        int frames;
        float polling, shortFrame;
        const char* want;
    };
    // The lengths are binary fractions, so their float sum meets the polling time without rounding
    // error. A tie goes to the even neighbour: 61 frames in 2 s are 30.5 and show 30, while 63 are
    // 31.5 and show 32.
    const Case cases[] = {
        {59, 1.f, 1.f / 128.f, "59"},  // 58 x 1/128 + 0.546875 = 1 s
        {61, 2.f, 1.f / 64.f, "30"},   // 30.5 per s
        {63, 2.f, 1.f / 64.f, "32"},   // 31.5 per s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        engine::Engine eng;
        engine::GameObject* o = eng.createObject("fps");
        auto* fps = o->addComponent<FPSCounter>();
        fps->FpsText = SmartText::build(*o, "Fps", "");
        fps->pollingTime = c.polling;
        for (int i = 0; i < c.frames - 1; ++i) fps->update(c.shortFrame);
        // One frame short of the polling time nothing may have been written yet.
        EXPECT_EQ(fps->FpsText->label()->text, "");
        fps->update(c.polling - c.shortFrame * static_cast<float>(c.frames - 1));
        EXPECT_EQ(fps->FpsText->label()->text, c.want);
        EXPECT_EQ(fps->frameCount, 0);
        EXPECT_EQ(fps->time, 0.f);
    }
}

namespace {

// The counter with its template of a timing line under its first child, the task manager that
// drains what other threads queue, and detailed logs shown as in the editor.
struct CounterWorld {
    engine::Engine eng;
    // Must stay below eng, since members are initialised in declaration order and this one calls
    // eng.
    engine::GameObject* keep = eng.createObject("KeepAlive_G");
    FPSCounter* fps = nullptr;

    CounterWorld() {
        eng.app().isEditor = true;
        G* g = keep->addComponent<G>();
        g->myTaskManager = keep->addComponent<MyTaskManager>();
        FPSCounter::registerStatTemplate(eng, "DebugStat");
        engine::GameObject* o = eng.createObject("fps");
        eng.createObject("Lines", o);
        fps = o->addComponent<FPSCounter>();
        fps->debugStatPrefab = "DebugStat";
        fps->FpsText = SmartText::build(*o, "Fps", "");
    }
};

}  // namespace

TEST(FPSCounterThreaded, TimingLinesFromAnyThread) {
    CounterWorld w;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&w, t] {
            // Two threads share each name, so each gets 2 x 50 = 100 entries. Equal values per
            // name keep the averages at 3 and 10 however the threads interleave.
            for (int i = 0; i < 50; ++i) w.fps->addDebugTime(t % 2 ? "draw" : "load", t % 2 ? 3 : 10);
        });
    for (auto& t : threads) t.join();
    w.eng.step(0.5f);
    w.eng.step(0.5f);  // one polling time: the lines show their averages
    ASSERT_EQ(w.fps->debugs.size(), 2u);
    engine::GameObject* lines = w.fps->gameObject().child(0);
    EXPECT_EQ(lines->childCount(), 2);
    for (const auto& stat : w.fps->debugs) {
        SCOPED_TRACE(stat.name);
        ASSERT_NE(stat.line, nullptr);
        EXPECT_EQ(stat.count, 100);
        EXPECT_EQ(stat.line->label()->text, stat.name == "draw" ? "draw 100 3" : "load 100 10");
    }
}

TEST(FPSCounter, OffWithoutDetailedLogs) {
    CounterWorld w;
    w.eng.app().isEditor = false;
    w.fps->addDebugTime("load", 5);
    w.eng.step(0.1f);
    EXPECT_TRUE(w.fps->debugs.empty());
    EXPECT_FALSE(w.fps->gameObject().activeSelf());
}
