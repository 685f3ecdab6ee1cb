/*
 * Drives a cover through chunk reports and engine frames, and counts what comes out: trigger
 * entries in the animator's log and calls of the two fade events. Reports only make the cover
 * ready; the start and the finish happen in later frames, so the tests step the engine between
 * reporting and checking. The events are reached through the class, not through an object, which
 * is why the fixture subscribes anew for each cover.
 */
#include "map/views/Aufblende.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"

namespace {

// The order of the members matters: the engine comes first because the initialisers below it
// create objects in it.
struct Cover {
    engine::Engine eng;
    engine::GameObject* object = eng.createObject("Aufblende");
    engine::Animator* animator = object->addComponent<engine::Animator>();
    engine::Image* image = object->addComponent<engine::Image>();
    Aufblende* cover = object->addComponent<Aufblende>();
    int started = 0, finished = 0;
    engine::Event<>::Subscription onStart, onFinish;

    Cover() {
        animator->addParameter("Close", engine::Animator::ParameterType::TRIGGER);
        cover->animator = animator;
        cover->image = image;
        onStart = Aufblende::onFadeAwayStart->subscribe([this] { ++started; });
        onFinish = Aufblende::onFadeAwayFinish->subscribe([this] { ++finished; });
    }
    void report(int n) {
        for (int k = 0; k < n; ++k) cover->activatedChunkFullyLoaded();
    }
    // Counts entries with the value 1 only, so a log entry that puts the trigger back to another
    // value does not add to the count.
    int closeTriggers() const {
        int n = 0;
        for (const auto& e : animator->log()) n += e.parameter == "Close" && e.value == 1.f ? 1 : 0;
        return n;
    }
};

TEST(Aufblende, TheTwelfthReportStartsTheCloseOnce) {
    Cover c;
    c.report(11);
    c.eng.step(0.02f);
    EXPECT_FALSE(c.cover->isReady());
    EXPECT_EQ(c.closeTriggers(), 0);
    EXPECT_EQ(c.started, 0);

    c.report(1);
    // Readiness changes with the report itself, before a frame has run; the trigger and the start
    // event need the step.
    EXPECT_TRUE(c.cover->isReady());
    c.eng.step(0.02f);
    c.report(30);
    c.eng.step(0.02f);
    c.eng.step(0.02f);
    EXPECT_EQ(c.closeTriggers(), 1);
    EXPECT_EQ(c.started, 1);
    // The image has not faded yet: the cover stays on.
    EXPECT_TRUE(c.object->activeSelf());
    EXPECT_EQ(c.finished, 0);
}

TEST(Aufblende, SwitchesOffOnceTheImageHasFaded) {
    struct Case {
        float alpha;
        bool off;
    };
    // The limit lies between 0.03 and 0.04: at 0.04 the cover stays on, at 0.03 it goes.
    for (const Case k : {Case{0.04f, false}, Case{0.03f, true}, Case{0.0f, true}}) {
        SCOPED_TRACE(k.alpha);
        Cover c;
        c.report(12);
        c.image->color.a = k.alpha;
        // Both steps in one frame when the image is faded already.
        c.eng.step(0.02f);
        c.eng.step(0.02f);
        EXPECT_EQ(c.started, 1);
        EXPECT_EQ(c.object->activeSelf(), !k.off);
        EXPECT_EQ(c.finished, k.off ? 1 : 0);
    }
}

TEST(Aufblende, ListenersOfADestroyedCoverHearNoMore) {
    Cover c;
    c.eng.destroy(c.object);
    c.eng.step(0.02f);
    // The fixture still holds both subscriptions here, so counts of 0 show that destroying the
    // cover cut them off.
    Aufblende::onFadeAwayStart->invoke();
    Aufblende::onFadeAwayFinish->invoke();
    EXPECT_EQ(c.started, 0);
    EXPECT_EQ(c.finished, 0);
}

TEST(AufblendeThreaded, ReportsFromTheWorkerAndTheMainThreadAllCount) {
    Cover c;
    // 11 reports spread over a worker and the main thread keep the cover; the 12th lifts it.
    std::thread worker([&] { c.report(6); });
    c.report(5);
    worker.join();
    EXPECT_FALSE(c.cover->isReady());
    std::vector<std::thread> more;
    for (int t = 0; t < 4; ++t) more.emplace_back([&] { c.report(250); });
    for (int k = 0; k < 50; ++k) {
        (void)c.cover->isReady();
        c.eng.step(0.02f);
    }
    // The loop above may end before the threads have reported enough, so the last step has to
    // follow the joins.
    for (auto& t : more) t.join();
    c.eng.step(0.02f);
    EXPECT_TRUE(c.cover->isReady());
    EXPECT_EQ(c.started, 1);
    EXPECT_EQ(c.closeTriggers(), 1);
}

}  // namespace
