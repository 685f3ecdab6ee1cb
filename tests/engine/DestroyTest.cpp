/*
 * Pins down how the engine destroys objects and components. A destroy call takes effect in two
 * stages: handles and life tokens read as gone at once, while the object stays in the tree until
 * the end of the frame, when it gets its disable and destroy calls and is removed. Probe
 * components write each call they receive to a shared log and can run a hook from inside it, which
 * lets the tests destroy things in the middle of a frame. Life tokens are also read from worker
 * threads, and the last stage, engine shutdown, is checked by letting the engine go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Probe.h"
#include "engine/Engine.h"
#include "engine/Handle.h"

using engine::Engine;
using engine::GameObject;
using engine::Handle;
using engine::LifeToken;
using enginetest::only;
using enginetest::Probe;
using Log = std::vector<std::string>;

TEST(EngineDestroy, ChildCountStaysStableWhileALoopDestroys) {
    Log log;
    Engine eng;
    auto* parent = eng.createObject("parent");
    for (int i = 0; i < 3; ++i) eng.createObject("child" + std::to_string(i), parent);
    Probe* p = parent->addComponent<Probe>(&log, "p");
    std::vector<int> countsSeen;
    p->hook = [&](const std::string& call) {
        // The frame check limits the loop to the first frame.
        if (call != "update" || eng.frameCount() != 0) return;
        // If destroy() removed children at once, this loop would skip some: after child0 went,
        // index 1 would be child2, and child1 would survive.
        for (int i = 0; i < parent->childCount(); ++i) {
            eng.destroy(parent->child(i));
            countsSeen.push_back(parent->childCount());
        }
    };
    eng.frame();
    EXPECT_EQ(countsSeen, (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(parent->childCount(), 0);
}

TEST(EngineDestroy, DeferredToTheEndOfTheFrame) {
    struct Case {
        const char* name;
        bool destroyComponentOnly;
        bool fromInsideUpdate;
    };
    const Case cases[] = {
        {"object, between frames", false, false},
        {"object, inside an update", false, true},
        {"component, between frames", true, false},
        {"component, inside an update", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        Engine eng;
        auto* root = eng.createObject("root");
        auto* victim = eng.createObject("victim", root);
        Probe* killer = root->addComponent<Probe>(&log, "k");
        Probe* vp = victim->addComponent<Probe>(&log, "v");
        Handle<GameObject> objHandle(victim);
        Handle<Probe> compHandle(vp);
        // Starts as true so that the check below fails if the destroy step never ran.
        bool compHandleAfterCall = true, objHandleAfterCall = false;
        auto doDestroy = [&] {
            if (c.destroyComponentOnly)
                eng.destroy(vp);
            else
                eng.destroy(victim);
            compHandleAfterCall = static_cast<bool>(compHandle);
            objHandleAfterCall = static_cast<bool>(objHandle);
        };
        // armed keeps the killer's hook from destroying in the first frame, which is there to wake
        // and start both probes.
        bool stillChildInFrame = false, armed = false;
        killer->hook = [&](const std::string& call) {
            if (call == "update" && c.fromInsideUpdate && armed) {
                doDestroy();
                stillChildInFrame = root->childCount() == 1 && root->child(0) == victim;
            }
            // Runs after the update in which the victim may have been destroyed, and records that
            // it is still in the tree at that point.
            if (call == "lateUpdate")
                log.push_back(root->childCount() == 1 ? "k.childPresent" : "k.childGone");
        };
        eng.frame();  // both woken and started
        // Drops the calls of the first frame, so the log compared below covers the destruction
        // alone.
        log.clear();
        armed = true;
        if (!c.fromInsideUpdate) doDestroy();
        eng.frame();
        // From the destroy call on, handles read as gone and the victim takes no frame calls.
        EXPECT_FALSE(compHandleAfterCall);
        // Destroying just the component leaves its object's handle valid.
        EXPECT_EQ(objHandleAfterCall, c.destroyComponentOnly);
        if (c.fromInsideUpdate) {
            EXPECT_TRUE(stillChildInFrame);
        }
        // The same order is expected in all four cases. The victim has no update entry, even when
        // it was destroyed before the frame began, and its disable call waits until the killer's
        // late update is over.
        EXPECT_EQ(only(log, {"update", "lateUpdate", "onDisable", "onDestroy", "childPresent", "childGone"}),
                  (Log{"k.update", "k.lateUpdate", "k.childPresent", "v.onDisable", "v.onDestroy"}));
        EXPECT_EQ(root->childCount(), c.destroyComponentOnly ? 1 : 0);
        if (c.destroyComponentOnly) {
            EXPECT_EQ(victim->getComponent<Probe>(), nullptr);
            EXPECT_TRUE(victim->components().empty());
        }
        EXPECT_FALSE(compHandle);
        EXPECT_EQ(objHandle.get(), c.destroyComponentOnly ? victim : nullptr);
    }
}

TEST(EngineDestroy, DestroyTwiceAndCascadesFromOnDestroy) {
    Log log;
    Engine eng;
    auto* a = eng.createObject("a");
    auto* b = eng.createObject("b");
    Probe* pa = a->addComponent<Probe>(&log, "a");
    b->addComponent<Probe>(&log, "b");
    // a's destruction takes b with it in the same end-of-frame pass.
    pa->hook = [&](const std::string& call) {
        // Queues b while the engine is already working through the destroyed objects, so the pass
        // has to pick up additions made during it. One frame must be enough for both.
        if (call == "onDestroy") eng.destroy(b);
    };
    eng.destroy(a);
    // Repeated and null destroy calls are accepted and change nothing; the log below holds one
    // destroy call for a.
    eng.destroy(a);
    eng.destroy(static_cast<GameObject*>(nullptr));
    eng.frame();
    EXPECT_EQ(only(log, {"onDestroy"}), (Log{"a.onDestroy", "b.onDestroy"}));
    EXPECT_TRUE(eng.scene().rootObjects().empty());
}

TEST(EngineDestroy, DestroyedObjectRefusesChanges) {
    Log log;
    Engine eng;
    auto* parent = eng.createObject("parent");
    auto* obj = eng.createObject("obj");
    obj->addComponent<Probe>(&log, "p");
    eng.destroy(obj);
    // Leaves the log empty, so a disable call caused by setActive(false) would show.
    log.clear();
    obj->setActive(false);
    obj->setParent(parent);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(obj->parent(), nullptr);
    // Creating under a parent that is going away makes a root instead of an orphan.
    auto* made = eng.createObject("made", obj);
    EXPECT_EQ(made->parent(), nullptr);
    eng.frame();
    EXPECT_EQ(eng.scene().rootObjects(), (std::vector<GameObject*>{parent, made}));
}

TEST(EngineDestroy, EngineShutdownDisablesAndDestroysEverything) {
    // Declared outside the block because the engine's destructor still writes to it through the
    // probes.
    Log log;
    {
        Engine eng;
        auto* kept = eng.createObject("kept");
        kept->addComponent<Probe>(&log, "k");
        // Kept objects go last at shutdown, although this one was created first.
        eng.dontDestroyOnLoad(kept);
        eng.createObject("scene")->addComponent<Probe>(&log, "s");
        log.clear();
    }
    EXPECT_EQ(log, (Log{"s.onDisable", "s.onDestroy", "k.onDisable", "k.onDestroy"}));
    EXPECT_EQ(Engine::current(), nullptr);
}

TEST(EngineLifeTokenThreaded, WorkerSeesTheOwnerGo) {
    Engine eng;
    auto* obj = eng.createObject("owner");
    Probe* comp = obj->addComponent<Probe>(nullptr, "p");
    const LifeToken objToken = obj->lifeToken();
    const LifeToken compToken = comp->lifeToken();
    std::atomic<bool> started{false};
    std::atomic<long> aliveReads{0};
    // The tokens are captured by value, so the worker never touches the object or component, which
    // are freed while it runs.
    std::thread worker([&, objToken, compToken] {
        started = true;
        // A request callback on a worker checks its owner before it is queued.
        while (objToken.alive() || compToken.alive()) aliveReads.fetch_add(1, std::memory_order_relaxed);
    });
    while (!started) std::this_thread::yield();
    eng.runFrames(3);
    EXPECT_TRUE(objToken.alive());
    eng.destroy(obj);
    eng.frame();
    // Returns only once both tokens read as dead. A token that stayed alive would hang the test
    // here instead of failing an expectation.
    worker.join();
    EXPECT_FALSE(objToken.alive());
    EXPECT_FALSE(compToken.alive());
}

TEST(EngineLifeTokenThreaded, TokensOfManyObjectsReadConcurrently) {
    Engine eng;
    std::vector<LifeToken> tokens;
    std::vector<GameObject*> objs;
    for (int i = 0; i < 64; ++i) {
        objs.push_back(eng.createObject("o" + std::to_string(i)));
        tokens.push_back(objs.back()->lifeToken());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // Each reader gets its own copy of the vector, but the copies still follow the same owners.
    // Readers do not modify anything.
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, copy = tokens] {
            while (!stop.load()) {
                int alive = 0;
                for (const auto& tok : copy) alive += tok.alive() ? 1 : 0;
                (void)alive;
            }
        });
    // Destroys the objects at even indexes while the readers are running, so exactly the odd ones
    // must be alive at the end.
    for (size_t i = 0; i < objs.size(); i += 2) eng.destroy(objs[i]);
    eng.frame();
    // Has to come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& r : readers) r.join();
    for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].alive(), i % 2 == 1) << i;
}

TEST(EngineLifeToken, OwnerOutsideTheSceneTree) {
    // An owner that is not a scene object keeps the flag and clears it when it goes; every copy of
    // the token sees that. A default token or handle reads as gone.
    auto [token, flag] = LifeToken::make();
    const LifeToken copy = token;
    EXPECT_TRUE(copy.alive());
    flag->store(false);
    EXPECT_FALSE(copy.alive());
    EXPECT_FALSE(LifeToken().alive());
    EXPECT_FALSE(Handle<GameObject>());
}

// Quitting right after a root was destroyed, before the frame could free it: the root is freed once
// and gets its destroy call once (it was queued twice, and freed twice).
TEST(EngineDestroy, QuittingAfterARootWasDestroyedFreesItOnce) {
    Log log;
    {
        Engine eng;
        auto* root = eng.createObject("root");
        eng.createObject("child", root)->addComponent<Probe>(&log, "c");
        eng.createObject("other")->addComponent<Probe>(&log, "o");
        eng.frame();
        // No frame follows, so the root is still waiting to be freed when the engine is destroyed.
        // The probe on its child shows whether that subtree is destroyed once.
        eng.destroy(root);
    }
    EXPECT_EQ(only(log, {"onDestroy"}), (Log{"c.onDestroy", "o.onDestroy"}));
}
