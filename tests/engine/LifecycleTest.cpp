/*
 * Runs small object trees through the engine and checks which lifecycle calls their components
 * get, and in what order. Probe components write their calls to a log shared through World, and a
 * probe's hook lets a test change the tree or throw from inside a call. A frame makes its start
 * calls first, then the updates, then the late updates, and the expected logs rest on that order,
 * often cut down to a few call names with only(). The last tests look at the engine's frame list
 * sizes and at the stored active-in-hierarchy state instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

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
    // Adding to an active object runs awake and onEnable before this returns, so a test that needs
    // a hook or a disabled state in place for them must deactivate the object first.
    Probe* add(GameObject* obj, const std::string& name) { return obj->addComponent<Probe>(&log, name); }
};

}  // namespace

TEST(EngineLifecycle, CallOrderAcrossActivation) {
    struct Case {
        const char* name;
        std::function<void(World&)> run;
        // Compared while the world still exists, so calls logged by its shutdown are not part of
        // it.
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
             // Divides what happened before the activation from what it caused.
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
             // c is added between p1 and p2 yet wakes last: an object wakes its own components
             // before going down to its children.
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
             // Two rounds after a full frame give two pairs of onDisable and onEnable. The next
             // frame goes straight to update, because awake and start have already been spent.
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
             // Disabled while the object is still asleep, so the later activation runs awake
             // without onEnable, and the frame after it makes no call.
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
             // Comes before the first frame, so start is still owed. It is held back over the
             // disabled frame and made in the one after re-enabling.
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
             // The component is already disabled from here on, so destruction adds only onDestroy.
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
             // Disabling goes from parent to child and destruction from child to parent, so
             // p.onDisable comes before c.onDisable and p.onDestroy comes last.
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
        // frameCount is still 0 during the first frame's updates, so n is created once. It starts
        // in the second frame ahead of that frame's updates, which gives n.start, s.update,
        // n.update.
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
    // One switch that is off is enough to stop the calls: three frames give 3 updates with all
    // three on and 0 in the other rows.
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
        // b is switched off after both have started but before its own turn, so b.onDisable lands
        // between a.update and a.lateUpdate, and b gets neither frame call.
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
    // Drops the calls of waking and of the first frame, so the log holds only what setPaused
    // causes. That reaches a at once, without a frame, while s has never woken and hears nothing.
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
            // Both texts are copied, since neither the view nor the exception need live past this
            // call.
            reports.emplace_back(std::string(where), e.what());
        });
        auto* obj = w.eng.createObject("bad");
        // Keeps bad asleep until its hook is in place, since awake and onEnable are among the
        // calls made to throw.
        obj->setActive(false);
        Probe* bad = w.add(obj, "bad");
        bad->hook = [&](const std::string& call) {
            if (call == c.throwIn) throw std::runtime_error("boom in " + call);
        };
        w.add(w.eng.createObject("good"), "good");
        // Wakes bad after good, yet bad is still updated first: the frame order follows creation,
        // not activation.
        obj->setActive(true);
        w.eng.runFrames(2);

        // Only the first report is compared, because a hook that throws in update or lateUpdate
        // does so again in the second frame.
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
    // lateUpdate is logged in both frames, so neither the int thrown by update nor a reporter that
    // throws ends the frame.
    EXPECT_EQ(only(w.log, {"lateUpdate"}).size(), 2u);
}

// The per-frame passes against changes made from inside them: b and c come after a in creation
// order, so a pass reaches them after a's call; "earlier" is created before a.
TEST(EngineLifecycle, FrameListsFollowChangesMadeDuringTheFrame) {
    struct Case {
        const char* name;
        const char* switchedOff;  // "earlier", "b" or none: disabled after the first frame
        // Runs once, in a's call of the given kind during the second frame.
        const char* during;
        std::function<void(World&, Probe& earlier, Probe& b, GameObject& bObj)> act;
        Log want;  // start, update and lateUpdate calls of the second and third frames
    };
    // A pass goes through the components in order, so the place of the changed one relative to a
    // decides what it still gets. In the row that enables earlier during a.update, the pass has
    // already gone by its place: the second frame logs a.update, b.update and then
    // earlier.lateUpdate, and earlier.update returns in the third.
    const Case cases[] = {
        {"a component added in an update starts and runs from the next frame", nullptr, "update",
         [](World& w, Probe&, Probe&, GameObject&) { w.add(w.eng.createObject("n"), "n"); },
         {"earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate",
          "n.start", "earlier.update", "a.update", "b.update", "n.update", "earlier.lateUpdate",
          "a.lateUpdate", "b.lateUpdate", "n.lateUpdate"}},
        {"a component added in a late update starts on the next frame", nullptr, "lateUpdate",
         [](World& w, Probe&, Probe&, GameObject&) { w.add(w.eng.createObject("n"), "n"); },
         {"earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate",
          "n.start", "earlier.update", "a.update", "b.update", "n.update", "earlier.lateUpdate",
          "a.lateUpdate", "b.lateUpdate", "n.lateUpdate"}},
        {"a later component enabled in an update runs in the same frame", "b", "update",
         [](World&, Probe&, Probe& b, GameObject&) { b.setEnabled(true); },
         {"earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate",
          "earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate"}},
        {"an earlier component enabled in an update gets only the late update", "earlier", "update",
         [](World&, Probe& earlier, Probe&, GameObject&) { earlier.setEnabled(true); },
         {"a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate", "earlier.update",
          "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate"}},
        {"a later component disabled in an update misses both calls", nullptr, "update",
         [](World&, Probe&, Probe& b, GameObject&) { b.setEnabled(false); },
         {"earlier.update", "a.update", "earlier.lateUpdate", "a.lateUpdate", "earlier.update", "a.update",
          "earlier.lateUpdate", "a.lateUpdate"}},
        {"a later object destroyed in an update gets no more calls", nullptr, "update",
         [](World& w, Probe&, Probe&, GameObject& bObj) { w.eng.destroy(&bObj); },
         {"earlier.update", "a.update", "earlier.lateUpdate", "a.lateUpdate", "earlier.update", "a.update",
          "earlier.lateUpdate", "a.lateUpdate"}},
        {"a later component destroyed in a late update misses it", nullptr, "lateUpdate",
         [](World& w, Probe&, Probe& b, GameObject&) { w.eng.destroy(&b); },
         {"earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "earlier.update",
          "a.update", "earlier.lateUpdate", "a.lateUpdate"}},
        {"an earlier component switched off and on in an update costs no later one its calls", nullptr,
         "update",
         [](World&, Probe& earlier, Probe&, GameObject&) {
             // Takes a component out of the part already passed and puts it back. b must not lose
             // its turn through this, and earlier must not get a second update in the same frame.
             earlier.setEnabled(false);
             earlier.setEnabled(true);
         },
         {"earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate",
          "earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate"}},
        {"a later object switched off and on in an update keeps its calls", nullptr, "update",
         [](World&, Probe&, Probe&, GameObject& bObj) {
             // b leaves and rejoins ahead of the running pass, which must still reach it exactly
             // once.
             bObj.setActive(false);
             bObj.setActive(true);
         },
         {"earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate",
          "earlier.update", "a.update", "b.update", "earlier.lateUpdate", "a.lateUpdate", "b.lateUpdate"}},
        {"a later object moved under an inactive parent in an update misses both calls", nullptr, "update",
         [](World& w, Probe&, Probe&, GameObject& bObj) {
             GameObject* off = w.eng.createObject("off");
             off->setActive(false);
             // b's own flag stays on; the move alone makes it inactive in the hierarchy, and that
             // ends its calls within this frame.
             bObj.setParent(off);
         },
         {"earlier.update", "a.update", "earlier.lateUpdate", "a.lateUpdate", "earlier.update", "a.update",
          "earlier.lateUpdate", "a.lateUpdate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Probe* earlier = w.add(w.eng.createObject("earlier"), "earlier");
        Probe* a = w.add(w.eng.createObject("a"), "a");
        GameObject* bObj = w.eng.createObject("b");
        Probe* b = w.add(bObj, "b");
        // Lets the three probes start, so a start logged later belongs to a component added by the
        // row.
        w.eng.frame();
        if (c.switchedOff) (std::string(c.switchedOff) == "earlier" ? earlier : b)->setEnabled(false);
        w.log.clear();
        // Limits the change to one run, since a gets the same call again in the third frame.
        bool done = false;
        a->hook = [&](const std::string& call) {
            if (!done && call == c.during) {
                done = true;
                c.act(w, *earlier, *b, *bObj);
            }
        };
        w.eng.runFrames(2);
        // Leaves out the awake, onEnable, onDisable and onDestroy calls that the changes
        // themselves cause.
        EXPECT_EQ(only(w.log, {"start", "update", "lateUpdate"}), c.want);
        a->hook = nullptr;  // the world's teardown calls it, after this iteration's locals are gone
    }
}

namespace {
// Classes with some of the per-frame calls, and one with none.
struct Quiet final : engine::Component {
    // With no per-frame call of its own, this class is enabled without entering a frame list.
    void onEnable() override { ++enables; }
    int enables = 0;
};
struct UpdatesOnly final : engine::Component {
    void update(float) override { ++updates; }
    int updates = 0;
};
struct LateOnly : engine::Component {
    void lateUpdate(float) override { ++lateUpdates; }
    int lateUpdates = 0;
};
// Declares nothing itself, which checks that an inherited override counts as having the call.
struct InheritsLate final : LateOnly {};
}  // namespace

TEST(EngineLifecycle, FrameListsHoldOnlyComponentsWithTheCall) {
    Engine eng;
    GameObject* o = eng.createObject("o");
    auto* quiet = o->addComponent<Quiet>();
    auto* updates = o->addComponent<UpdatesOnly>();
    auto* inherits = o->addComponent<InheritsLate>();
    Engine::FrameListSizes sizes = eng.frameListSizes();
    // The two components with a per-frame call wait to be started although neither defines start;
    // the quiet one does not. Both also stand in their update lists before the first frame has
    // run.
    EXPECT_EQ(sizes.starting, 2u);
    EXPECT_EQ(sizes.updating, 1u);
    EXPECT_EQ(sizes.lateUpdating, 1u);

    eng.runFrames(2);
    EXPECT_EQ(quiet->enables, 1);
    EXPECT_EQ(updates->updates, 2);         // started without a start of its own
    EXPECT_EQ(inherits->lateUpdates, 2);    // the call comes from its base
    EXPECT_EQ(eng.frameListSizes().starting, 0u);  // both started

    // Only enabled components on active objects are listed.
    inherits->setEnabled(false);
    EXPECT_EQ(eng.frameListSizes().lateUpdating, 0u);
    o->setActive(false);
    EXPECT_EQ(eng.frameListSizes().updating, 0u);
    o->setActive(true);
    inherits->setEnabled(true);
    sizes = eng.frameListSizes();
    EXPECT_EQ(sizes.updating, 1u);
    EXPECT_EQ(sizes.lateUpdating, 1u);
    EXPECT_EQ(sizes.starting, 0u);  // started ones do not start again

    // Destroys one component and leaves its object alone, so the late update list must keep its
    // entry.
    eng.destroy(updates);
    eng.frame();
    sizes = eng.frameListSizes();
    EXPECT_EQ(sizes.updating, 0u);
    EXPECT_EQ(sizes.lateUpdating, 1u);
}

// The kept active-in-hierarchy state against the state of the chain above each object.
TEST(EngineLifecycle, ActiveInHierarchyFollowsEverySwitch) {
    Engine eng;
    GameObject* root = eng.createObject("root");
    GameObject* mid = eng.createObject("mid", root);
    GameObject* leaf = eng.createObject("leaf", mid);
    GameObject* other = eng.createObject("other");
    // Works the state out afresh from the object up to its root: one inactive or destroyed link
    // makes the result false.
    const auto walked = [](const GameObject* o) {
        for (; o; o = o->parent())
            if (!o->activeSelf() || o->isDestroyed()) return false;
        return true;
    };
    // The steps build on each other. For example, leaf is switched off while root is off, so
    // turning root on must bring back mid but not leaf; later mid moves under the inactive other
    // and takes leaf with it.
    const std::function<void()> steps[] = {
        [&] { root->setActive(false); },
        [&] { leaf->setActive(false); },
        [&] { root->setActive(true); },
        [&] { leaf->setActive(true); },
        [&] { other->setActive(false); },
        [&] { mid->setParent(other); },
        [&] { eng.createObject("late", leaf); },
        [&] { other->setActive(true); },
        [&] { mid->setParent(nullptr); },
        [&] { mid->setActive(false); },
        [&] { leaf->setParent(root); },
        [&] { eng.destroy(root); },
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "after step " << step++);
        s();
        // root and what hangs below it are still read after the last step, so destroy must show in
        // their state at once while leaving the objects themselves in place.
        for (GameObject* o : {root, mid, leaf, other})
            EXPECT_EQ(o->activeInHierarchy(), walked(o)) << o->name();
        // Covers late, which step 6 creates under leaf while other keeps that branch inactive;
        // before that step leaf has no children and the loop does nothing.
        for (GameObject* k : leaf->children()) EXPECT_EQ(k->activeInHierarchy(), walked(k)) << k->name();
    }
}
