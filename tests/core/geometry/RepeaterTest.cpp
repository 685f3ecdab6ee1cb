/*
 * Steps an engine by chosen frame times and records the frame number of each Repeater call, so
 * timing is checked in frames and not in wall-clock time. A separate test triggers
 * EventInvokeProxy twice and counts the calls its subscriber gets.
 */
#include <gtest/gtest.h>

#include "core/geometry/EventInvokeProxy.h"
#include "core/geometry/Repeater.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

class UtilsRepeater : public testing::Test {
protected:
    void SetUp() override {
        repeater = e.createObject("repeater")->addComponent<Repeater>();
        repeater->repeatTime = 0.5f;
        sub = repeater->toCall.subscribe([this] { fired.push_back(e.frameCount()); });
    }
    engine::Engine e;
    Repeater* repeater = nullptr;
    // Declared after the engine, so it is destroyed while the engine still exists.
    engine::Event<>::Subscription sub;
    std::vector<int64_t> fired;  // frame numbers
};

TEST_F(UtilsRepeater, FiresOnTheFirstFrameThenEveryPeriod) {
    for (int i = 0; i < 16; ++i) e.step(0.125f);  // 2 s
    ASSERT_FALSE(fired.empty());
    const int64_t first = fired.front();
    std::vector<int64_t> relative;
    for (int64_t f : fired) relative.push_back(f - first);
    // First frame, then at 0.5, 1.0, 1.5 and 2.0 s.
    EXPECT_EQ(relative, (std::vector<int64_t>{0, 3, 7, 11, 15}));
}

TEST_F(UtilsRepeater, MakesUpMissedPeriodsOnePerFrame) {
    e.step(0.125f);
    EXPECT_EQ(fired.size(), 1u);
    e.step(2.0f);  // four periods missed
    EXPECT_EQ(fired.size(), 2u);
    // The time is 2.125 s, so 0.5, 1.0, 1.5 and 2.0 s were due; the long frame made one call and
    // three remain.
    for (int i = 0; i < 3; ++i) e.step(0.01f);
    EXPECT_EQ(fired.size(), 5u);
    e.step(0.01f);
    EXPECT_EQ(fired.size(), 5u);  // caught up

    // After a reset the next frame fires at once, without waiting 0.5 s.
    repeater->reset();
    e.step(0.01f);
    EXPECT_EQ(fired.size(), 6u);
}

TEST(UtilsEventInvokeProxy, ForwardsTheCall) {
    engine::Engine e;
    auto* proxy = e.createObject("proxy")->addComponent<EventInvokeProxy>();
    int calls = 0;
    auto sub = proxy->action.subscribe([&] { ++calls; });
    proxy->triggerEvent();
    proxy->triggerEvent();
    EXPECT_EQ(calls, 2);
}
