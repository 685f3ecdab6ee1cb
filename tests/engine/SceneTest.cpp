/*
 * Exercises scene loading, templates and the object hierarchy, mostly by comparing the exact order
 * of lifecycle calls. The Scenes fixture registers two scenes whose Probe components write to a
 * shared log, and also collects reported errors and scene changes. A load request only becomes the
 * active scene when a frame runs, so the scene tests ask for a load, call frame() and then look at
 * the log. Templates work differently: instantiate() acts at once.
 */
#include <gtest/gtest.h>

#include "Probe.h"
#include "engine/Engine.h"

using engine::Engine;
using engine::GameObject;
using enginetest::only;
using enginetest::Probe;
using Log = std::vector<std::string>;

namespace {

struct Scenes {
    Log log;  // outlives the engine, whose shutdown still logs
    std::vector<std::string> reports;
    std::vector<std::pair<std::string, std::string>> changes;
    Engine eng;
    // Declared after the engine, so it is destroyed first, while the event it subscribes to still
    // exists.
    engine::Event<const std::string&, const std::string&>::Subscription sub;

    Scenes() {
        // Entries read "where: message", the form that UnknownNameIsReported compares in full.
        eng.setExceptionReporter([this](const std::exception& e, std::string_view where) {
            reports.push_back(std::string(where) + ": " + e.what());
        });
        sub = eng.activeSceneChanged.subscribe(
            [this](const std::string& from, const std::string& to) { changes.emplace_back(from, to); });
        // The lambda copies a pointer to a string literal, which lives as long as the program, so
        // the builder can run at any later time.
        for (const char* name : {"A", "B"})
            eng.registerScene(name, [this, name](Engine& e) {
                auto* root = e.createObject(std::string(name) + "Root");
                Probe* p = root->addComponent<Probe>(&log, name);
                p->field = 7;  // wired by the builder before anything wakes
                e.createObject(std::string(name) + "Child", root);
            });
    }
};

}  // namespace

TEST(EngineScene, LoadsByNameAtTheEndOfTheFrame) {
    Scenes s;
    s.eng.loadScene("A");
    EXPECT_TRUE(s.eng.sceneLoadPending());
    s.eng.frame();
    ASSERT_EQ(s.eng.activeSceneName(), "A");
    ASSERT_NE(s.eng.findObject("ARoot"), nullptr);
    EXPECT_EQ(s.eng.findObject("ARoot")->getComponent<Probe>()->fieldSeenInAwake, 7);
    EXPECT_NE(s.eng.findObject("AChild"), nullptr);

    // A load asked for inside an update: the rest of the frame still runs in the old scene.
    Probe* a = s.eng.findObject("ARoot")->getComponent<Probe>();
    std::string sceneInLateUpdate;
    // The request is made in update and the scene name is read in lateUpdate of the same frame,
    // which shows whether the switch waited.
    a->hook = [&](const std::string& call) {
        if (call == "update") s.eng.loadScene("B");
        if (call == "lateUpdate") sceneInLateUpdate = s.eng.activeSceneName();
    };
    // Drops the awake and onEnable calls from the first frame, leaving only those of the switching
    // frame.
    s.log.clear();
    s.eng.frame();
    EXPECT_EQ(sceneInLateUpdate, "A");
    EXPECT_EQ(s.eng.activeSceneName(), "B");
    EXPECT_EQ(s.eng.findObject("ARoot"), nullptr);
    EXPECT_NE(s.eng.findObject("BRoot"), nullptr);
    // A was built at the end of the previous frame, so its start comes first here. A is torn down
    // fully before B wakes. B.start is absent because it belongs to the next frame.
    EXPECT_EQ(s.log, (Log{"A.start", "A.update", "A.lateUpdate", "A.onDisable", "A.onDestroy", "B.awake",
                          "B.onEnable"}));
    // The first change comes from an empty name, since no named scene was active before A.
    EXPECT_EQ(s.changes, (std::vector<std::pair<std::string, std::string>>{{"", "A"}, {"A", "B"}}));
    EXPECT_FALSE(s.eng.sceneLoadPending());
}

TEST(EngineScene, KeptObjectsSurviveLoadsWithoutNewCalls) {
    Scenes s;
    auto* keeper = s.eng.createObject("Keeper");
    auto* keptChild = s.eng.createObject("KeptChild", keeper);
    keptChild->addComponent<Probe>(&s.log, "k");
    s.eng.dontDestroyOnLoad(keptChild);  // takes its whole root along
    s.eng.createObject("Doomed")->addComponent<Probe>(&s.log, "d");
    s.eng.loadScene("A");
    s.eng.frame();
    s.eng.loadScene("B");
    s.eng.frame();
    // Comparing pointers shows that the same object survived, not a rebuilt one with the same
    // name.
    EXPECT_EQ(s.eng.findObject("Keeper"), keeper);
    EXPECT_EQ(s.eng.findObject("Doomed"), nullptr);
    EXPECT_EQ(keeper->scene(), &s.eng.persistentScene());
    EXPECT_EQ(keptChild->scene(), &s.eng.persistentScene());
    // k wakes once and gets no further calls of these kinds across two loads. d lives in the
    // starting scene and is torn down before A wakes. Filtering removes the per-frame calls, which
    // would hide this order.
    EXPECT_EQ(only(s.log, {"awake", "onEnable", "onDisable", "onDestroy"}),
              (Log{"k.awake", "k.onEnable", "d.awake", "d.onEnable", "d.onDisable", "d.onDestroy", "A.awake",
                   "A.onEnable", "A.onDisable", "A.onDestroy", "B.awake", "B.onEnable"}));
}

TEST(EngineScene, RequestsAndErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> loads;  // asked for between two frames
        std::string wantScene;
        size_t wantReports;
    };
    // All requests of a case are made before a single frame. A failed request is reported but does
    // not cancel an earlier valid one.
    const Case cases[] = {
        {"unknown name is reported and changes nothing", {"Nowhere"}, "", 1},
        {"the last request of a frame wins", {"A", "B"}, "B", 0},
        {"an unknown name after a good one keeps the good one", {"A", "Nowhere"}, "A", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenes s;
        for (const auto& n : c.loads) s.eng.loadScene(n);
        s.eng.frame();
        EXPECT_EQ(s.eng.activeSceneName(), c.wantScene);
        EXPECT_EQ(s.reports.size(), c.wantReports);
        // For the requests A then B, one change is expected: A is replaced while still pending and
        // does not become active in between.
        EXPECT_EQ(s.changes.size(), c.wantScene.empty() ? 0u : 1u);
    }
    Scenes s;
    EXPECT_TRUE(s.eng.hasScene("A"));
    // Scene names are case-sensitive.
    EXPECT_FALSE(s.eng.hasScene("a"));
}

TEST(EngineScene, BuilderSwitchesAreAppliedWhenTheSceneWakes) {
    Scenes s;
    s.eng.registerScene("C", [&](Engine& e) {
        auto* on = e.createObject("On");
        Probe* p = on->addComponent<Probe>(&s.log, "on");
        // Switching off and on again inside the builder leaves no trace: the log shows one awake
        // and one onEnable, and no onDisable.
        p->setEnabled(false);
        p->setEnabled(true);
        auto* off = e.createObject("Off");
        off->addComponent<Probe>(&s.log, "off");
        off->setActive(false);
        e.createObject("Disabled")->addComponent<Probe>(&s.log, "dis")->setEnabled(false);
    });
    s.eng.loadScene("C");
    s.eng.frame();
    // An inactive object gets no calls at all, while a disabled component on an active object
    // still gets awake, but not onEnable. No start appears, because the scene was built at the end
    // of this frame.
    EXPECT_EQ(s.log, (Log{"on.awake", "on.onEnable", "dis.awake"}));
}

TEST(EngineTemplates, InstantiatedUnderAParentWithFieldsSetBeforeAwake) {
    struct Case {
        const char* name;
        bool parentActive;
        Log want;
    };
    const Case cases[] = {
        {"active parent wakes the copy at once",
         true,
         {"t.awake", "t.onEnable", "inner.awake", "inner.onEnable"}},
        {"inactive parent keeps it asleep", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenes s;
        s.eng.templates().registerTemplate(
            "Inner", [&](GameObject& root) { root.addComponent<Probe>(&s.log, "inner")->field = 3; });
        s.eng.templates().registerTemplate("Unit", [&](GameObject& root) {
            root.addComponent<Probe>(&s.log, "t")->field = 5;
            // Nested while the outer root is still being built. Both copies have to stay asleep
            // until the outer builder returns, or inner would wake before t.
            s.eng.instantiate("Inner", &root);
        });
        auto* parent = s.eng.createObject("Parent");
        parent->setActive(c.parentActive);
        GameObject* copy = s.eng.instantiate("Unit", parent);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->parent(), parent);
        EXPECT_EQ(copy->name(), "Unit");
        ASSERT_EQ(copy->childCount(), 1);
        EXPECT_EQ(copy->child(0)->name(), "Inner");
        EXPECT_EQ(s.log, c.want);
        if (!c.parentActive) {
            // Waking goes from parent to child, and each component gets both awake and onEnable
            // before the next one is touched. The order matches the active case.
            parent->setActive(true);
            EXPECT_EQ(s.log, (Log{"t.awake", "t.onEnable", "inner.awake", "inner.onEnable"}));
        }
        // The values were set inside the builders, so seeing 5 and 3 in awake proves that the
        // builders ran first.
        EXPECT_EQ(copy->getComponent<Probe>()->fieldSeenInAwake, 5);
        EXPECT_EQ(copy->child(0)->getComponent<Probe>()->fieldSeenInAwake, 3);
    }
}

TEST(EngineTemplates, UnknownNameIsReported) {
    Scenes s;
    EXPECT_EQ(s.eng.instantiate("Missing"), nullptr);
    ASSERT_EQ(s.reports.size(), 1u);
    EXPECT_EQ(s.reports[0], "instantiate: no template named Missing");
    // A failed instantiate leaves no half-built object behind in the scene.
    EXPECT_TRUE(s.eng.scene().rootObjects().empty());
}

TEST(EngineScene, HierarchyQueries) {
    Engine eng;
    auto* root = eng.createObject("root");
    auto* a = eng.createObject("a", root);
    auto* b = eng.createObject("b", a);
    auto* c = eng.createObject("c", root);
    struct Case {
        const char* path;
        GameObject* want;
    };
    // Paths go one child level per segment, starting below the object asked. So "b", a grandchild,
    // is not found without its parent in the path, and an empty path gives the object itself.
    const Case cases[] = {{"a", a}, {"a/b", b}, {"c", c}, {"b", nullptr}, {"a/x", nullptr}, {"", root}};
    for (const auto& k : cases) EXPECT_EQ(root->find(k.path), k.want) << k.path;
    EXPECT_EQ(c->siblingIndex(), 1);
    c->setSiblingIndex(0);
    EXPECT_EQ(root->children(), (std::vector<GameObject*>{c, a}));
    c->setAsLastSibling();
    EXPECT_EQ(root->children(), (std::vector<GameObject*>{a, c}));
    b->setParent(c);
    EXPECT_EQ(c->children(), (std::vector<GameObject*>{b}));
    // b sits under c, which sits under root, so this would make root its own ancestor.
    root->setParent(b);  // a cycle is refused
    EXPECT_EQ(root->parent(), nullptr);
    a->setActive(false);
    EXPECT_EQ(eng.findObject("a"), nullptr);
    // b was moved under c above, so switching off a does not affect it.
    EXPECT_EQ(eng.findObject("b"), b);
}
