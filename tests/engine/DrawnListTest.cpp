/*
 * Checks the lists the engine keeps of what can be drawn, one each for meshes, sprites and lights.
 * Enabling, disabling and switching objects on or off change a list immediately, and entries keep
 * creation order however often they leave and return. Destroyed entries are the exception: they
 * stay listed until the end of the frame, so code that walks a list must check that an entry is
 * still active and enabled. The tests turn a list into names, marking such entries, and compare it
 * before, during and after frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Probe.h"
#include "engine/Engine.h"
#include "engine/Light.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"

using engine::Component;
using engine::Engine;
using engine::GameObject;
using engine::Light;
using engine::MeshRenderer;
using engine::SpriteRenderer;
using enginetest::Probe;

namespace {

// The names of the objects whose mesh renderers the engine lists, in list order, with a "-" after
// one that is listed but no longer active and enabled (destroyed during the frame).
std::vector<std::string> listed(const Engine& eng, Engine::Drawn kind = Engine::Drawn::MESH) {
    std::vector<std::string> out;
    for (const Component* c : eng.drawnList(kind))
        out.push_back(c->gameObject().name() + (c->isActiveAndEnabled() ? "" : "-"));
    return out;
}

using Names = std::vector<std::string>;

TEST(DrawnLists, FollowEverySwitchOfTheRendererAndItsObjects) {
    Engine eng;
    GameObject* parent = eng.createObject("parent");
    GameObject* a = eng.createObject("a", parent);
    auto* ra = a->addComponent<MeshRenderer>();
    GameObject* b = eng.createObject("b");
    auto* rb = b->addComponent<MeshRenderer>();
    EXPECT_EQ(listed(eng), (Names{"a", "b"}));

    parent->setActive(false);
    EXPECT_EQ(listed(eng), (Names{"b"})) << "switched off with a parent";
    // The renderer of "a" returns to its place before "b" instead of being appended.
    parent->setActive(true);
    EXPECT_EQ(listed(eng), (Names{"a", "b"})) << "back in creation order";

    ra->setEnabled(false);
    EXPECT_EQ(listed(eng), (Names{"b"})) << "disabled";
    rb->setEnabled(false);
    ra->setEnabled(true);
    rb->setEnabled(true);
    EXPECT_EQ(listed(eng), (Names{"a", "b"})) << "enabled again, in creation order";

    // Disabled renderers on an object switched off and on stay out.
    ra->setEnabled(false);
    // The renderer's own enabled flag is separate from its object's active state, so switching the
    // parent back on must not bring it back.
    parent->setActive(false);
    parent->setActive(true);
    EXPECT_EQ(listed(eng), (Names{"b"}));

    eng.destroy(b);
    EXPECT_EQ(listed(eng), (Names{"b-"})) << "destroyed: listed to the frame's end, not drawn";
    // Ends the frame, which removes "b". The list is then empty because "a" is still disabled.
    eng.runFrames(1);
    EXPECT_TRUE(listed(eng).empty());
}

TEST(DrawnLists, ChangesMadeDuringAFrameShowAtItsEnd) {
    struct Case {
        const char* what;
        std::function<void(Engine&, GameObject& kept, GameObject& other)> act;  // in an update
        Names during;  // right after the act, inside the frame
        Names after;   // after the frame
    };
    // Additions and switches already show inside the frame, so both lists agree there. They differ
    // only where something was destroyed, as the marked entry then goes at the frame's end.
    const Case cases[] = {
        {"an object made with a renderer is listed at once",
         [](Engine& eng, GameObject&, GameObject&) {
             eng.createObject("made")->addComponent<MeshRenderer>();
         },
         {"kept", "other", "made"}, {"kept", "other", "made"}},
        {"an object switched off leaves, one switched on comes back in its place",
         [](Engine&, GameObject& kept, GameObject& other) {
             other.setActive(false);
             kept.setActive(false);
             // Turning "kept" off and on within one update must leave it listed once, with no
             // second entry.
             kept.setActive(true);
         },
         {"kept"}, {"kept"}},
        {"a destroyed object is listed as not drawn, then gone",
         [](Engine& eng, GameObject&, GameObject& other) { eng.destroy(&other); }, {"kept", "other-"},
         {"kept"}},
        {"a destroyed renderer is listed as not drawn, then gone",
         [](Engine& eng, GameObject&, GameObject& other) { eng.destroy(other.getComponent<MeshRenderer>()); },
         {"kept", "other-"}, {"kept"}},
        {"an object made and destroyed in the same frame never stays",
         [](Engine& eng, GameObject&, GameObject&) {
             GameObject* brief = eng.createObject("brief");
             brief->addComponent<MeshRenderer>();
             eng.destroy(brief);
         },
         {"kept", "other", "brief-"}, {"kept", "other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine eng;
        GameObject* kept = eng.createObject("kept");
        kept->addComponent<MeshRenderer>();
        GameObject* other = eng.createObject("other");
        other->addComponent<MeshRenderer>();
        // Has no renderer of its own, so it does not appear in the lists; it is there to run the
        // case from inside an update.
        auto* actor = eng.createObject("actor")->addComponent<Probe>(nullptr, "actor");
        Names during;
        actor->hook = [&](const std::string& call) {
            // Runs the case once. Every case leaves "kept" listed, so the names are no longer
            // empty after the first run.
            if (call != "update" || !during.empty()) return;
            c.act(eng, *kept, *other);
            during = listed(eng);
        };
        eng.runFrames(1);
        EXPECT_EQ(during, c.during);
        EXPECT_EQ(listed(eng), c.after);
    }
}

TEST(DrawnLists, ABuiltSceneIsListedOnceWokenAndEachKindHasItsList) {
    Engine eng;
    // The builder runs again for the second load. Its check for an empty mesh list then also shows
    // that the old scene's renderer left before the new objects were made.
    eng.registerScene("s", [](Engine& e) {
        GameObject* o = e.createObject("o");
        o->addComponent<MeshRenderer>();
        o->addComponent<SpriteRenderer>();
        o->addComponent<Light>();
        GameObject* off = e.createObject("off");
        // Two different reasons to stay out of the lists: the sprite is disabled itself, while the
        // light is enabled but sits on an object that is switched off.
        off->addComponent<SpriteRenderer>()->setEnabled(false);
        off->addComponent<Light>();
        off->setActive(false);
        EXPECT_TRUE(e.drawnList(Engine::Drawn::MESH).empty()) << "not before the scene is woken";
    });
    eng.loadScene("s");
    eng.runFrames(1);
    // "o" carries all three kinds of component and appears once in each list, under its own kind.
    EXPECT_EQ(listed(eng, Engine::Drawn::MESH), (Names{"o"}));
    EXPECT_EQ(listed(eng, Engine::Drawn::SPRITE), (Names{"o"}));
    EXPECT_EQ(listed(eng, Engine::Drawn::LIGHT), (Names{"o"}));
    // Loading the same scene again must leave one "o", not the old and the new one side by side.
    eng.loadScene("s");
    eng.runFrames(1);
    EXPECT_EQ(listed(eng, Engine::Drawn::MESH), (Names{"o"})) << "the old scene's left with it";
}

}  // namespace
