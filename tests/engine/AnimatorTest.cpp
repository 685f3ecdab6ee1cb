/*
 * Exercises the animator's two halves: typed parameters whose changes are logged, and named states
 * that run on engine time and fire events. Parameters are declared first, then set by name or by
 * hash, and each attempt in the logging test leaves an entry even when it is refused. States
 * advance as the engine steps, or through a manual update, and report their events to subscribers.
 * The two halves meet in bool transitions, where setting a parameter enters a state. The state
 * tests share a fixture that records every event with the frame number in which it fired.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Animator.h"
#include "engine/Engine.h"

using engine::Animator;
using engine::Engine;
using Type = engine::Animator::ParameterType;

TEST(AnimatorParameters, HashIsFixed) {
    struct Case {
        const char* name;
        int32_t want;
    };
    // The expected values are literals, so a change of the hash function fails here even if it
    // stays consistent with itself. Results are signed and can be negative.
    const Case cases[] = {
        {"", -2128831035}, {"a", -468965076}, {"isIdle", -831273853}, {"OpenButtonPressed", -1573926195}};
    for (const auto& c : cases) EXPECT_EQ(Animator::stringToHash(c.name), c.want) << c.name;
}

TEST(AnimatorParameters, SetsAreAppliedAndLogged) {
    Engine eng;
    auto* anim = eng.createObject("model")->addComponent<Animator>();
    anim->addParameter("isRunning", Type::BOOL);
    anim->addParameter("speed", Type::FLOAT, 1.5f);
    anim->addParameter("count", Type::INT, 2);
    anim->addParameter("Open", Type::TRIGGER, 1);  // triggers start cleared
    anim->addParameter("isRunning", Type::FLOAT);  // a second declaration is ignored
    EXPECT_FLOAT_EQ(anim->getFloat("speed"), 1.5f);
    EXPECT_EQ(anim->getInteger("count"), 2);
    EXPECT_FALSE(anim->getTrigger("Open"));

    // Moves the frame count from 0 to 1, so the next four sets are logged under frame 1. The
    // second call below puts the rest under frame 2.
    eng.frame();
    anim->setBool("isRunning", true);
    anim->setFloat("speed", 0.25f);
    anim->setInteger(Animator::stringToHash("count"), 7);
    anim->setTrigger("Open");
    eng.frame();
    // A reset is logged as well, as a trigger entry with value 0.
    anim->resetTrigger("Open");
    anim->setBool("isFlying", true);  // not declared
    anim->setFloat("isRunning", 3);   // declared as a bool
    // An undeclared hash has no name to look up, so its log entry carries "#" followed by the
    // number.
    anim->setBool(Animator::stringToHash("isJumping"), true);

    EXPECT_TRUE(anim->getBool("isRunning"));
    EXPECT_TRUE(anim->getBool(Animator::stringToHash("isRunning")));
    EXPECT_FLOAT_EQ(anim->getFloat("speed"), 0.25f);
    EXPECT_EQ(anim->getInteger("count"), 7);
    EXPECT_FALSE(anim->getTrigger("Open"));
    EXPECT_FALSE(anim->getBool("isFlying"));
    EXPECT_FLOAT_EQ(anim->getFloat("isRunning"), 0.f);  // read as another type
    EXPECT_TRUE(anim->hasParameter("count"));
    EXPECT_TRUE(anim->hasParameter(Animator::stringToHash("isRunning")));
    EXPECT_FALSE(anim->hasParameter("isFlying"));

    struct Want {
        std::string parameter;
        Type type;
        float value;
        bool applied;
        int64_t frame;
    };
    const std::string jumping = "#" + std::to_string(Animator::stringToHash("isJumping"));
    const Want want[] = {
        {"isRunning", Type::BOOL, 1, true, 1},   {"speed", Type::FLOAT, 0.25f, true, 1},
        {"count", Type::INT, 7, true, 1},        {"Open", Type::TRIGGER, 1, true, 1},
        {"Open", Type::TRIGGER, 0, true, 2},     {"isFlying", Type::BOOL, 1, false, 2},
        {"isRunning", Type::FLOAT, 3, false, 2}, {jumping, Type::BOOL, 1, false, 2},
    };
    // Eight entries match the eight set and reset calls: declaring parameters and reading them add
    // nothing to the log.
    ASSERT_EQ(anim->log().size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const auto& got = anim->log()[i];
        EXPECT_EQ(got.parameter, want[i].parameter);
        EXPECT_EQ(got.type, want[i].type);
        EXPECT_FLOAT_EQ(got.value, want[i].value);
        EXPECT_EQ(got.applied, want[i].applied);
        EXPECT_EQ(got.frame, want[i].frame);
    }
    anim->clearLog();
    EXPECT_TRUE(anim->log().empty());
}

TEST(AnimatorParameters, TheLogStaysBoundedThroughALongRun) {
    Engine eng;
    auto* anim = eng.createObject("model")->addComponent<Animator>();
    anim->addParameter("isRunning", Type::BOOL);
    const int sets = 100'000;
    // The size is sampled after every set, because a look at the end alone would miss a peak in
    // between. The two limits checked below leave room for old entries to be dropped in blocks
    // instead of one at a time.
    size_t most = 0;
    for (int i = 0; i < sets; ++i) {
        anim->setBool("isRunning", i % 2 == 0);
        most = std::max(most, anim->log().size());
    }
    EXPECT_LE(most, 2 * Animator::LOG_LIMIT);
    ASSERT_GE(anim->log().size(), Animator::LOG_LIMIT);
    EXPECT_FLOAT_EQ(anim->log().back().value, 0.f);  // the newest change is kept: the last set was false
    // The last index, 99,999, is odd and sets false; the one before it is even and sets true.
    EXPECT_FLOAT_EQ(anim->log()[anim->log().size() - 2].value, 1.f);
}

namespace {

// "Attack" lasts 1 s with events at its start, middle and end, then plays "Idle".
struct Attack {
    Engine eng;
    Animator* anim;
    std::vector<std::string> fired;  // "event@frame"
    // Declared last and so destroyed first, while the engine and the vector that its callback uses
    // still exist. The callback holds this, so a fixture must not be copied or moved.
    engine::Event<const std::string&>::Subscription sub;

    Attack() {
        anim = eng.createObject("unit")->addComponent<Animator>();
        // The events are listed out of time order on purpose of the check: they still have to fire
        // as start, hit, end.
        anim->addState({"Attack", 1.f, false, "Idle", {{1.f, "end"}, {0.f, "start"}, {0.5f, "hit"}}});
        anim->addState({"Idle", 0.f, false, "", {}});
        sub = anim->onAnimationEvent.subscribe(
            [this](const std::string& e) { fired.push_back(e + "@" + std::to_string(eng.frameCount())); });
    }
};

}  // namespace

TEST(AnimatorStates, TimedStateFiresItsEventsOnEngineTime) {
    struct Case {
        const char* name;
        float speed;
        bool enabled;
        std::vector<std::string> want;
        const char* wantState;
    };
    // State time after frame n is 0.25 * (n + 1) * speed. At normal speed it reaches 0.5 in frame
    // 1 and 1 in frame 3; at half speed 0.5 is reached in frame 3 and the total is 0.625, so the
    // state has not ended. An event at time 0 fires on the first update even when the speed is 0.
    const Case cases[] = {
        {"normal speed", 1, true, {"start@0", "hit@1", "end@3"}, "Idle"},
        {"double speed", 2, true, {"start@0", "hit@0", "end@1"}, "Idle"},
        {"half speed", 0.5f, true, {"start@0", "hit@3"}, "Attack"},
        {"stopped", 0, true, {"start@0"}, "Attack"},
        {"negative speed counts as stopped", -1, true, {"start@0"}, "Attack"},
        {"disabled animator does not advance", 1, false, {}, "Attack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attack a;
        a.anim->speed = c.speed;
        a.anim->setEnabled(c.enabled);
        a.anim->play("Attack");
        for (int i = 0; i < 5; ++i) a.eng.step(0.25f);  // frames 0..4, 1.25 s
        EXPECT_EQ(a.fired, c.want);
        EXPECT_EQ(a.anim->currentStateName(), c.wantState);
    }
}

TEST(AnimatorStates, LoopsHoldsAndManualCalls) {
    Attack a;
    a.anim->addState({"Walk", 0.5f, true, "", {{0.25f, "step"}}});
    a.anim->play("Walk");
    for (int i = 0; i < 16; ++i) a.eng.step(0.1f);  // 1.6 s: steps at 0.25, 0.75 and 1.25
    // With steps of 0.1 s, 0.25 is first passed by the third step, which is frame 2. Each loop of
    // 0.5 s adds five frames.
    EXPECT_EQ(a.fired, (std::vector<std::string>{"step@2", "step@7", "step@12"}));
    EXPECT_EQ(a.anim->currentStateName(), "Walk");
    // Three whole loops take 1.5 s of the 1.6 s and leave 0.1 s.
    EXPECT_NEAR(a.anim->stateTime(), 0.1f, 1e-4);

    // A state without a follow-up holds its end.
    a.fired.clear();
    a.anim->addState({"Die", 0.5f, false, "", {{0.5f, "dead"}}});
    a.anim->play("Die");
    // Overshoots the state by 1.5 s in frame 16. The event fires once, the time stops at the
    // length, and the second long step does not fire it again.
    a.eng.step(2.f);
    a.eng.step(2.f);
    EXPECT_EQ(a.fired, (std::vector<std::string>{"dead@16"}));
    EXPECT_EQ(a.anim->currentStateName(), "Die");
    EXPECT_FLOAT_EQ(a.anim->stateTime(), 0.5f);

    // Advancing a disabled animator by hand by 0 fires what is due at the start.
    a.fired.clear();
    a.anim->setEnabled(false);
    a.anim->play("Attack");
    a.anim->update(0);
    // The second call must not repeat the start event although the state time is still 0. No
    // engine step runs here, so the frame count stays at 18.
    a.anim->update(0);
    EXPECT_EQ(a.fired, (std::vector<std::string>{"start@18"}));

    // A test names the state and fires an event itself.
    a.anim->play("Anything");
    // The name was never added as a state, yet it becomes the current one.
    EXPECT_EQ(a.anim->currentStateName(), "Anything");
    // Reaches the same subscribers as timed events, without belonging to a state and with the
    // animator still disabled.
    a.anim->fireEvent("footstep");
    EXPECT_EQ(a.fired.back(), "footstep@18");
}

TEST(AnimatorStates, ListenerCanSwitchTheState) {
    Attack a;
    // Calls play() from inside the event dispatch, so the animator has to notice the change of
    // state before it goes on to the old state's remaining events.
    auto switcher = a.anim->onAnimationEvent.subscribe([&](const std::string& e) {
        if (e == "hit") a.anim->play("Idle");
    });
    a.anim->play("Attack");
    a.eng.step(2.f);  // one long frame: the switch at "hit" cuts off "end"
    EXPECT_EQ(a.fired, (std::vector<std::string>{"start@0", "hit@0"}));
    EXPECT_EQ(a.anim->currentStateName(), "Idle");
}

TEST(AnimatorStates, ABoolTransitionEntersItsStateWhenSetTrue) {
    Engine eng;
    auto* anim = eng.createObject("model")->addComponent<Animator>();
    anim->addParameter("isFighting", Type::BOOL);
    anim->addParameter("speed", Type::FLOAT);
    anim->addBoolTransition("isFighting", "Fight");
    anim->addBoolTransition("speed", "Fight");  // not a bool: never taken
    anim->play("Idle");
    anim->setFloat("speed", 1.f);
    // Setting false does not take the transition.
    anim->setBool("isFighting", false);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    // No engine step follows: the state is entered within the set call itself, with its time at 0.
    anim->setBool("isFighting", true);
    EXPECT_EQ(anim->currentStateName(), "Fight");
    EXPECT_FLOAT_EQ(anim->stateTime(), 0.f);
}
