#include <gtest/gtest.h>

#include <stdexcept>

#include "Probe.h"
#include "engine/Engine.h"

using engine::Engine;
using engine::GameObject;
using enginetest::only;
using enginetest::Probe;
using Log = std::vector<std::string>;

namespace {

struct World {
    Log log;  // outlives the engine, whose shutdown still logs
    Engine eng;
    Probe* add(GameObject* obj, const std::string& name) { return obj->addComponent<Probe>(&log, name); }
};

}  // namespace

TEST(EngineLifecycle, CallOrderAcrossActivation) {
    struct Case {
        const char* name;
        std::function<void(World&)> run;
        Log want;
    };
    const Case cases[] = {
        {"added to an active object, one frame",
         [](World& w) {
             w.add(w.eng.createObject("a"), "p");
             w.eng.frame();
         },
         {"p.awake", "p.onEnable", "p.start", "p.update", "p.lateUpdate"}},
        {"inactive object wakes only when activated",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             o->setActive(false);
             w.add(o, "p");
             w.eng.frame();
             w.log.push_back("--");
             o->setActive(true);
         },
         {"--", "p.awake", "p.onEnable"}},
        {"inactive parent keeps an active child asleep",
         [](World& w) {
             auto* parent = w.eng.createObject("parent");
             parent->setActive(false);
             auto* child = w.eng.createObject("child", parent);
             w.add(child, "c");
             w.eng.frame();
             w.log.push_back("--");
             parent->setActive(true);
         },
         {"--", "c.awake", "c.onEnable"}},
        {"parent wakes before its children, components in order",
         [](World& w) {
             auto* parent = w.eng.createObject("parent");
             parent->setActive(false);
             w.add(parent, "p1");
             w.add(w.eng.createObject("child", parent), "c");
             w.add(parent, "p2");
             parent->setActive(true);
         },
         {"p1.awake", "p1.onEnable", "p2.awake", "p2.onEnable", "c.awake", "c.onEnable"}},
        {"every deactivation disables, every activation enables, awake and start once",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             w.add(o, "p");
             w.eng.frame();
             for (int i = 0; i < 2; ++i) {
                 o->setActive(false);
                 o->setActive(true);
             }
             w.eng.frame();
         },
         {"p.awake", "p.onEnable", "p.start", "p.update", "p.lateUpdate", "p.onDisable", "p.onEnable",
          "p.onDisable", "p.onEnable", "p.update", "p.lateUpdate"}},
        {"deactivating a parent disables the child; setting active twice does nothing",
         [](World& w) {
             auto* parent = w.eng.createObject("parent");
             w.add(w.eng.createObject("child", parent), "c");
             parent->setActive(false);
             parent->setActive(false);
             parent->setActive(true);
             parent->setActive(true);
         },
         {"c.awake", "c.onEnable", "c.onDisable", "c.onEnable"}},
        {"a disabled component wakes but is neither enabled nor started",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             o->setActive(false);
             w.add(o, "p")->setEnabled(false);
             o->setActive(true);
             w.eng.frame();
             w.log.push_back("--");
         },
         {"p.awake", "--"}},
        {"enabling a component later enables and starts it",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             auto* p = w.add(o, "p");
             p->setEnabled(false);
             w.eng.frame();
             p->setEnabled(true);
             w.eng.frame();
         },
         {"p.awake", "p.onEnable", "p.onDisable", "p.onEnable", "p.start", "p.update", "p.lateUpdate"}},
        {"destruction disables before destroying",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             w.add(o, "p");
             w.eng.destroy(o);
             w.eng.frame();
         },
         {"p.awake", "p.onEnable", "p.onDisable", "p.onDestroy"}},
        {"an object that never woke gets no calls when destroyed",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             o->setActive(false);
             w.add(o, "p");
             w.eng.destroy(o);
             w.eng.frame();
         },
         {}},
        {"an object deactivated after waking is destroyed without a second disable",
         [](World& w) {
             auto* o = w.eng.createObject("a");
             w.add(o, "p");
             o->setActive(false);
             w.eng.destroy(o);
             w.eng.frame();
         },
         {"p.awake", "p.onEnable", "p.onDisable", "p.onDestroy"}},
        {"children are disabled and destroyed with their parent",
         [](World& w) {
             auto* parent = w.eng.createObject("parent");
             w.add(parent, "p");
             w.add(w.eng.createObject("child", parent), "c");
             w.eng.destroy(parent);
             w.eng.frame();
         },
         {"p.awake", "p.onEnable", "c.awake", "c.onEnable", "p.onDisable", "c.onDisable", "c.onDestroy",
          "p.onDestroy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.run(w);
        EXPECT_EQ(w.log, c.want);
    }
}

TEST(EngineLifecycle, StartOnceBeforeTheFirstFrameCall) {
    World w;
    auto* host = w.eng.createObject("host");
    Probe* spawner = w.add(host, "s");
    // A component added during an update starts on the next frame, before its own first update.
    spawner->hook = [&](const std::string& call) {
        if (call == "update" && w.eng.frameCount() == 0) w.add(w.eng.createObject("late"), "n");
    };
    w.eng.runFrames(3);
    EXPECT_EQ(only(w.log, {"start", "update"}),
              (Log{"s.start", "s.update", "n.start", "s.update", "n.update", "s.update", "n.update"}));
}

TEST(EngineLifecycle, FrameCallsOnlyWhileActiveInHierarchyAndEnabled) {
    struct Case {
        bool parentActive, selfActive, enabled;
        int wantUpdates;
    };
    const Case cases[] = {
        {true, true, true, 3},  {false, true, true, 0},  {true, false, true, 0},
        {true, true, false, 0}, {false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "parent " << c.parentActive << " self " << c.selfActive << " enabled " << c.enabled);
        World w;
        auto* parent = w.eng.createObject("parent");
        auto* child = w.eng.createObject("child", parent);
        Probe* p = w.add(child, "p");
        p->setEnabled(c.enabled);
        child->setActive(c.selfActive);
        parent->setActive(c.parentActive);
        w.eng.runFrames(3);
        EXPECT_EQ(only(w.log, {"update"}).size(), static_cast<size_t>(c.wantUpdates));
        EXPECT_EQ(only(w.log, {"lateUpdate"}).size(), static_cast<size_t>(c.wantUpdates));
    }
}

TEST(EngineLifecycle, DeactivatedDuringTheFrameSkipsLaterCalls) {
    World w;
    Probe* a = w.add(w.eng.createObject("a"), "a");
    auto* bObj = w.eng.createObject("b");
    w.add(bObj, "b");
    a->hook = [&](const std::string& call) {
        if (call == "update") bObj->setActive(false);
    };
    w.eng.frame();
    EXPECT_EQ(only(w.log, {"start", "update", "lateUpdate", "onDisable"}),
              (Log{"a.start", "b.start", "a.update", "b.onDisable", "a.lateUpdate"}));
}

TEST(EngineLifecycle, PauseAndResumeReachWokenComponentsWithTheFlag) {
    World w;
    w.add(w.eng.createObject("awake"), "a");
    auto* sleeping = w.eng.createObject("sleeping");
    sleeping->setActive(false);
    w.add(sleeping, "s");
    w.eng.frame();
    w.log.clear();

    w.eng.setPaused(true);
    EXPECT_TRUE(w.eng.paused());
    w.eng.setPaused(false);
    EXPECT_FALSE(w.eng.paused());
    EXPECT_EQ(w.log, (Log{"a.pause(true)", "a.pause(false)"}));
}

TEST(EngineLifecycle, ExceptionInOneCallIsReportedAndTheFrameGoesOn) {
    struct Case {
        const char* throwIn;
        const char* wantWhere;
    };
    const Case cases[] = {
        {"awake", "awake"},   {"onEnable", "onEnable"},     {"start", "start"},
        {"update", "update"}, {"lateUpdate", "lateUpdate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.throwIn);
        World w;
        std::vector<std::pair<std::string, std::string>> reports;
        w.eng.setExceptionReporter([&](const std::exception& e, std::string_view where) {
            reports.emplace_back(std::string(where), e.what());
        });
        auto* obj = w.eng.createObject("bad");
        obj->setActive(false);
        Probe* bad = w.add(obj, "bad");
        bad->hook = [&](const std::string& call) {
            if (call == c.throwIn) throw std::runtime_error("boom in " + call);
        };
        w.add(w.eng.createObject("good"), "good");
        obj->setActive(true);
        w.eng.runFrames(2);

        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports[0].first, c.wantWhere);
        EXPECT_EQ(reports[0].second, std::string("boom in ") + c.throwIn);
        // The other component ran both frames fully, and so did the thrower past its failed call.
        EXPECT_EQ(only(w.log, {"update"}), (Log{"bad.update", "good.update", "bad.update", "good.update"}));
        EXPECT_EQ(only(w.log, {"lateUpdate"}).size(), 4u);
        EXPECT_EQ(w.eng.frameCount(), 2);
    }
}

TEST(EngineLifecycle, ThrowingReporterFallsBackAndFramesContinue) {
    World w;
    w.eng.setExceptionReporter(
        [](const std::exception&, std::string_view) { throw std::logic_error("reporter"); });
    Probe* p = w.add(w.eng.createObject("a"), "p");
    p->hook = [](const std::string& call) {
        if (call == "update") throw 42;  // not a std::exception
    };
    w.eng.runFrames(2);
    EXPECT_EQ(only(w.log, {"lateUpdate"}).size(), 2u);
}
