/*
 * Tests the animation queue that map objects share: parts are queued by an action, played one
 * after another by the engine's frames, and run timed actions on the way. Stage sets up one
 * container whose action queues what a test scripts, and the tests then step the engine by chosen
 * frame lengths and look at what ran, what is still queued and what was handed back to the view.
 * Sounds, popup numbers, dependent effects and the interpolation of the parts themselves are
 * covered too.
 */
#include "map/objects/EntityContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/net/ErrorSink.h"
#include "engine/Transform.h"
#include "map/objects/EntityFixture.h"
#include "map/objects/PopupText.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using Part = EntityContainer::AnimPart;
using Standing = EntityContainer::AnimStanding;

namespace {

// A unit's container on its hex, in the middle of the camera's view, started.
struct Stage {
    EntityWorld w;
    MilitaryUnit unit = unitAt(PlayerEntityType::SPEARMAN, 1, {10, 10});
    ScriptedContainer* c = nullptr;
    std::vector<std::string> ran;  // the timed actions that ran, by name

    // Context and entity are linked before resetAll, and the focus is put on the unit so that
    // numbers and sounds are in range. The frame of 0 s lets the component start without advancing
    // time; the log is cleared last, so calls holds only what a test itself causes.
    Stage() {
        w.wakePool();  // the popup's template
        c = w.eng.createObject("unit")->addComponent<ScriptedContainer>();
        c->context = w.view;
        c->entity = &unit;
        unit.container = c;
        c->resetAll(false);
        w.focusOn(unit.getPosition());
        w.eng.step(0.f);
        c->calls.clear();
    }
    // A timed action that records its name.
    Part::TimedAction mark(std::string name) {
        // The action keeps a pointer to this Stage, so it may only run while the Stage is alive
        // and in place.
        return [this, name] { ran.push_back(name); };
    }
    // The script runs inside playAction, by way of playActionInternal, so its parts are already
    // queued when this returns and the total length can be checked before any frame.
    void play(std::function<void(ScriptedContainer&)> script, bool overrideDestroy = false) {
        c->script = std::move(script);
        c->playAction(std::make_shared<EntityAction>(), true, overrideDestroy);
    }
    // Both conditions are needed: an action that queued no parts leaves the list empty while it
    // still counts as running.
    bool resting() const { return !c->getRunningUnitAction() && c->currentAnimParts.empty(); }
};

using Names = std::vector<std::string>;

}  // namespace

TEST(EntityContainer, APartOfNoLengthLastsOneFrameAndRunsItsActionsOnIt) {
    Stage s;
    s.play([&](ScriptedContainer& c) {
        c.add<Standing>(EntityContainer::ANIM_LENGTH_CITYBUILDING, EntityContainer::isCitybuilding)
            .addTimedAction(s.mark("at 0"), 0.f);
    });
    // Nothing has run yet, as actions wait for a frame. The first frame starts the part and runs
    // the action at 0, but does not end the part although its length is already behind; the second
    // frame ends it, sets the idle state and calls updateVisuals once.
    EXPECT_EQ(s.c->getCurrentAnimLength(), 0.f);
    s.w.eng.step(1.f / 60.f);
    EXPECT_EQ(s.ran, Names{"at 0"});
    EXPECT_EQ(s.c->animState, EntityContainer::isCitybuilding);
    EXPECT_FALSE(s.resting());
    s.w.eng.step(1.f / 60.f);
    EXPECT_TRUE(s.resting());
    EXPECT_EQ(s.c->animState, EntityContainer::isIdle);
    EXPECT_EQ(s.c->calls, Names{"updateVisuals"});
}

TEST(EntityContainer, ALongFrameStartsThePartWithTheWholeFrameElapsed) {
    Stage s;
    s.play([&](ScriptedContainer& c) {
        c.add<Standing>(0.5f, EntityContainer::isHealing)
            .addTimedAction(s.mark("0.1"), 0.1f)
            .addTimedAction(s.mark("0.4"), 0.4f);
    });
    // All 2 s count towards the part that starts in this frame, so both actions run at once even
    // though the part lasts 0.5 s. The index stays 0 because the part ends only with the next
    // frame.
    s.w.eng.step(2.f);
    EXPECT_EQ(s.ran, (Names{"0.1", "0.4"}));
    EXPECT_EQ(s.c->currentAnimPartIndex, 0);
    s.w.eng.step(2.f);
    EXPECT_TRUE(s.resting());
}

TEST(EntityContainer, ActionsAtOrPastAPartsEndRunOnItsLastUpdate) {
    Stage s;
    s.play([&](ScriptedContainer& c) {
        c.add<Standing>(1.f, EntityContainer::isBombarding)
            .addTimedAction(s.mark("0.5"), 0.5f)
            .addTimedAction(s.mark("at the end"), 1.f)
            .addTimedAction(s.mark("past the end"), 1.3f);  // moved to 1.0
        c.add<Standing>(0.5f, EntityContainer::isIdle).addTimedAction(s.mark("last part, past"), 0.9f);
    });
    EXPECT_FLOAT_EQ(s.c->getCurrentAnimLength(), 1.5f);
    struct Step {
        float at;  // queue time after the frame
        Names ran;
    };
    // Frames of 0.25 s; during a part an action runs only once its time lies strictly behind.
    const Step steps[] = {
        {0.25f, {}},
        {0.5f, {}},
        {0.75f, {"0.5"}},
        // The first part ends and the second starts; of equal times the one added last runs first.
        {1.f, {"0.5", "past the end", "at the end"}},
        {1.25f, {"0.5", "past the end", "at the end"}},
        {1.5f, {"0.5", "past the end", "at the end", "last part, past"}},  // the queue ends
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        s.w.eng.step(0.25f);
        EXPECT_EQ(s.ran, step.ran);
    }
    EXPECT_TRUE(s.resting());
}

TEST(EntityContainer, AnActionThatQueuesNothingIsHandedBackOnlyWithDestroy) {
    {
        SCOPED_TRACE("destroy");
        Stage s;
        s.play([](ScriptedContainer&) {}, true);
        // No frame was stepped, so the container is handed back within playAction itself.
        // Comparing the whole list also shows that it happens just once.
        EXPECT_EQ(s.w.view->freed, std::vector<Entity*>{&s.unit});
    }
    {
        SCOPED_TRACE("no destroy");
        Stage s;
        s.play([](ScriptedContainer&) {});
        s.w.eng.step(1.f);
        EXPECT_TRUE(s.w.view->freed.empty());
        EXPECT_NE(s.c->getRunningUnitAction(), nullptr);
        // Time alone does not end an action without parts; resetAnim is what clears it.
        s.c->resetAnim(false);
        EXPECT_EQ(s.c->getRunningUnitAction(), nullptr);
    }
    {
        SCOPED_TRACE("destroy at the queue's end");
        Stage s;
        s.play([](ScriptedContainer& c) { c.add<Standing>(0.5f, EntityContainer::isDying); }, true);
        s.w.eng.step(0.25f);
        EXPECT_TRUE(s.w.view->freed.empty());
        s.w.eng.step(0.5f);
        // An extra frame after the end, at 0.75 s, would show up as a second entry if the
        // container were handed back again.
        s.w.eng.step(0.25f);
        EXPECT_EQ(s.w.view->freed, std::vector<Entity*>{&s.unit});
    }
}

TEST(EntityContainer, ABusyContainerReportsAndQueuesTheNewPartsBehind) {
    Stage s;
    std::vector<std::string> reports;
    ErrorSink::shared().attach([&](const std::exception& e) { reports.push_back(e.what()); });
    s.play([](ScriptedContainer& c) { c.add<Standing>(1.f, EntityContainer::isFighting); });
    EXPECT_TRUE(reports.empty());
    s.w.eng.step(0.25f);
    s.play([](ScriptedContainer& c) { c.add<Standing>(0.5f, EntityContainer::isDying); });
    // Detached before the checks because the handler refers to the local reports, and the ASSERT
    // below can leave the test early.
    ErrorSink::shared().attach(nullptr);
    EXPECT_EQ(reports, std::vector<std::string>{"unit was already in some animaiton!!!!"});
    ASSERT_EQ(s.c->currentAnimParts.size(), 2u);
    EXPECT_FLOAT_EQ(s.c->getCurrentAnimLength(), 1.5f);
    // The new part of 0.5 s joins the unfinished one of 1 s, giving 1.5 s in all, and the index is
    // back before the first part although a frame had already started it.
    EXPECT_EQ(s.c->currentAnimPartIndex, -1);
}

TEST(EntityContainer, ASoundThatMustFinishOutlivesTheNextOne) {
    Stage s;
    // The clips last 5 s, far more than the 0.6 s stepped per case, so a sound that is gone was
    // cut and did not just end. The last field is the one that differs: true lets the sound
    // finish.
    const SoundStorage::Sound finishing{engine::AudioClip{"horn", 5.f}, 1.f, 0.f, true};
    const SoundStorage::Sound first{engine::AudioClip{"step", 5.f}, 1.f, 0.f, false};
    const SoundStorage::Sound next{engine::AudioClip{"clash", 5.f}, 1.f, 0.f, false};
    struct Case {
        const char* name;
        const SoundStorage::Sound* before;
        bool survives;
    };
    const Case cases[] = {{"must finish", &finishing, true}, {"may be cut", &first, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.c->playSound(c.before);
        ASSERT_TRUE(s.c->runningSound);
        // The handle turns false once its object is destroyed, which makes it usable after
        // runningSound has moved on to the next sound.
        engine::Handle<GameObject> before = s.c->runningSound->first;
        s.w.eng.step(0.5f);
        s.c->playSound(&next);
        s.w.eng.step(0.1f);
        EXPECT_EQ(static_cast<bool>(before), c.survives);
        ASSERT_TRUE(s.c->runningSound);
        EXPECT_EQ(s.c->runningSound->second.clip_DE->name, "clash");
        s.c->stopSound();
        s.w.eng.step(0.f);
    }
}

TEST(EntityContainer, NumbersAndSoundsOnlyNearTheFocusWhileThePartsPlayEverywhere) {
    const SoundStorage::Sound clash{engine::AudioClip{"clash", 0.5f}, 1.f, 0.f, false};
    struct Case {
        const char* name;
        Vector3 fromFocus;  // the container's place, seen from the camera's focus
        float amount;
        bool number, sound;
    };
    const Case cases[] = {
        {"at the focus", {0.f, 0.f, 0.f}, 12.f, true, true},
        {"an amount of 0", {0.f, 0.f, 0.f}, 0.f, false, true},
        {"300 units in +x", {300.f, 0.f, 0.f}, 12.f, false, false},
        {"300 units in -x", {-300.f, 0.f, 0.f}, 12.f, false, false},
        {"300 units in -z", {0.f, 0.f, -300.f}, 12.f, false, false},
        // Numbers show in a range centred 140 units ahead (+z), sounds only within 150 units.
        {"300 units in +z", {0.f, 0.f, 300.f}, 12.f, true, false},
        {"100 units in +z", {0.f, 0.f, 100.f}, 12.f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        // The focus is moved instead of the unit: subtracting the offset leaves the container at
        // fromFocus as seen from the focus.
        s.w.focusOn(s.unit.getPosition() - c.fromFocus);
        const Vector3 start = s.c->transform().localPosition;
        const Vector3 end = start + Vector3{2.f, 0.f, 0.f};
        s.play([&](ScriptedContainer& k) {
            k.add<EntityContainer::AnimPosRot>(1.f, EntityContainer::isFighting, start, end,
                                               Quaternion::identity, Quaternion::identity)
                .addTimedAction(
                    [&] {
                        k.spawnPopupText(EntityAction::ActionType::MELEEATTACK, c.amount, std::nullopt,
                                         std::nullopt);
                        k.playSound(&clash);
                    },
                    0.1f);
        });
        // The action at 0.1 s runs within this frame. The four frames after it bring the time to
        // 1.25 s, past the part's end at 1 s, so movement is checked at its target even where
        // number and sound were left out.
        s.w.eng.step(0.25f);
        EXPECT_EQ(s.c->dependendObjects.size(), c.number ? 1u : 0u);
        EXPECT_EQ(s.c->runningSound.has_value(), c.sound);
        for (int i = 0; i < 4; ++i) s.w.eng.step(0.25f);
        EXPECT_TRUE(s.resting());
        // Single precision about the parent's origin, some 300 units away.
        EXPECT_TRUE(Vector3::approxEqual(s.c->transform().localPosition, end, 1e-2f));
    }
}

TEST(EntityContainer, EffectsOutliveTheQueueUntilTheNextFullReset) {
    Stage s;
    engine::Handle<GameObject> effect;
    s.play([&](ScriptedContainer& c) {
        c.add<Standing>(0.5f, EntityContainer::isHealing)
            .addTimedAction(
                [&] {
                    GameObject* e = s.w.eng.createObject("HealEffect");
                    effect = e;
                    c.registerAsDependentObject(e);
                },
                0.1f);
    });
    for (int i = 0; i < 4; ++i) s.w.eng.step(0.25f);
    EXPECT_TRUE(s.resting());
    EXPECT_TRUE(effect);
    // With true the reset leaves registered effects alone; with false it destroys them and empties
    // the list. The frame of 0 s after each call gives a pending destruction the chance to take
    // effect before the handle is read.
    s.c->resetAnim(true);
    s.w.eng.step(0.f);
    EXPECT_TRUE(effect);
    s.c->resetAnim(false);
    s.w.eng.step(0.f);
    EXPECT_FALSE(effect);
    EXPECT_TRUE(s.c->dependendObjects.empty());
}

TEST(EntityContainer, PartsMoveAlongTheVectorSlerpAboutTheParent) {
    engine::Engine eng;
    GameObject* parent = eng.createObject("parent");
    // The parent is shifted and turned so that a part working in world space would miss the
    // expected local values.
    parent->transform().localPosition = {1000.f, 0.f, 0.f};
    parent->transform().localRotation = Quaternion::euler(0.f, 90.f, 0.f);
    engine::Transform& t = eng.createObject("model", parent)->transform();
    const Quaternion turned = Quaternion::euler(0.f, 90.f, 0.f);
    struct Case {
        const char* name;
        std::shared_ptr<Part> part;
        float at;
        Vector3 position, scale;
        Quaternion localRotation;
    };
    const Vector3 from{100.f, 0.f, 0.f}, to{0.f, 0.f, 100.f};
    const float half = 70.710678f;
    // The positions lie on a quarter circle of radius 100 about the parent's origin: half way is
    // 45 degrees, so 70.71 on both axes, and a sixth is 15 degrees, so 96.59 and 25.88. The turn
    // runs ahead of the move, being complete half way. Scale follows the move's own share: half
    // way from 0.3 to 1 is 0.65.
    const Case cases[] = {
        {"half way: on the arc, turned fully",
         std::make_shared<EntityContainer::AnimPosRot>(2.f, 0, from, to, Quaternion::identity, turned),
         1.f,
         {half, 0.f, half},
         Vector3::one,
         turned},
        {"a sixth of the way: turned half",
         std::make_shared<EntityContainer::AnimPosRot>(3.f, 0, from, to, Quaternion::identity, turned),
         0.5f,
         {96.592583f, 0.f, 25.881905f},
         Vector3::one,
         Quaternion::euler(0.f, 45.f, 0.f)},
        {"with the scale",
         std::make_shared<EntityContainer::AnimPosRotScale>(2.f, 0, from, to, Quaternion::identity, turned,
                                                            Vector3::one * 0.3f, Vector3::one),
         1.f,
         {half, 0.f, half},
         Vector3::one * 0.65f,
         turned},
        {"past the end",
         std::make_shared<EntityContainer::AnimPosRot>(2.f, 0, from, to, Quaternion::identity, turned), 5.f,
         to, Vector3::one, turned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one transform, and the last would otherwise inherit the 0.65 left by the
        // scaling case before it.
        t.localScale = Vector3::one;
        c.part->update(t, c.at);
        EXPECT_TRUE(Vector3::approxEqual(t.localPosition, c.position, 1e-3f));
        EXPECT_TRUE(Vector3::approxEqual(t.localScale, c.scale, 1e-4f));
        EXPECT_TRUE(Quaternion::approxEqual(t.localRotation, c.localRotation, 1e-4f));
    }
    // The turn alone is in world space, whatever the parent's turn.
    EntityContainer::AnimRot rot(1.f, 0, Quaternion::identity, Quaternion::euler(0.f, 120.f, 0.f));
    // Half of 120 degrees is 60, read from the world rotation; the parent's own 90 degrees must
    // not be added to it.
    rot.update(t, 0.5f);
    EXPECT_TRUE(Quaternion::approxEqual(t.rotation(), Quaternion::euler(0.f, 60.f, 0.f), 1e-4f));
    // A part of no length stays at its start.
    EntityContainer::AnimPosRot still(0.f, 0, from, to, Quaternion::identity, turned);
    // Time 1 lies past this part's end too, yet the expected place is the start, unlike the "past
    // the end" case above, which lands on its target.
    still.update(t, 1.f);
    EXPECT_TRUE(Vector3::approxEqual(t.localPosition, from, 1e-4f));
}
