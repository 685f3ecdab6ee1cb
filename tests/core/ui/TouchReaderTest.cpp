/*
 * Drives the reader with simulated touches and compares the log of its events. A touch that begins
 * over the interface is left out of the start, move and end events and only raises
 * touchEndMaybeOverUI; others start, move and end as tap or hold. TouchWorld sets up the screen,
 * camera and button and subscribes to the static events. Input given between two frames is handled
 * in the next one, so tests alternate input and frames.
 */
#include "core/ui/TouchReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/SpriteTapListener.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {

using engine::Vector2;

// A 1000 x 2000 screen with a main camera at the origin looking along +z, an overlay canvas with a
// 200 x 200 button image in the bottom left corner, and the reader; every event is logged.
struct TouchWorld {
    engine::Engine eng;
    TouchReader* reader = nullptr;
    std::vector<std::string> log;
    std::vector<engine::Event<const TouchReader::MyTouch&>::Subscription> subs;
    engine::Event<const TouchReader::MyTouch&, const TouchReader::MyTouch&>::Subscription doubleSub;
    engine::Event<const TouchReader::MyTouch&, bool>::Subscription endSub;

    // Inside the button, which covers 0 to 200 on both axes.
    static constexpr Vector2 ON_BUTTON{100, 100};
    // The screen's centre, well away from the button and on the camera's line of sight.
    static constexpr Vector2 ON_MAP{500, 1000};

    TouchWorld() {
        eng.app().screenWidth = 1000;
        eng.app().screenHeight = 2000;
        auto* cam = eng.createObject("Camera");
        cam->setTag(engine::Camera::MAIN_CAMERA_TAG);
        cam->addComponent<engine::Camera>();
        eng.createObject("EventSystem")->addComponent<engine::EventSystem>();
        auto* canvas = eng.createObject("Canvas");
        canvas->addComponent<engine::RectTransform>();
        canvas->addComponent<engine::Canvas>();
        auto* button = eng.createObject("Button", canvas);
        auto* rt = button->addComponent<engine::RectTransform>();
        // Anchors and pivot at zero put the image's own corner at the screen's corner, so
        // sizeDelta alone gives the area it covers.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->sizeDelta = {200, 200};
        button->addComponent<engine::Image>();
        reader = TouchReader::build(*eng.createObject("TouchReader"));

        auto name = [](const TouchReader::MyTouch& t) { return std::to_string(t.fingerId); };
        subs.push_back(
            TouchReader::touchStart.subscribe([this, name](auto& t) { log.push_back("start " + name(t)); }));
        subs.push_back(TouchReader::touchMoveSingle.subscribe(
            [this, name](auto& t) { log.push_back("move " + name(t)); }));
        subs.push_back(TouchReader::touchEndMaybeOverUI.subscribe(
            [this, name](auto& t) { log.push_back("endMaybeOverUI " + name(t)); }));
        doubleSub = TouchReader::touchMoveDouble.subscribe(
            [this, name](auto& a, auto& b) { log.push_back("moveDouble " + name(a) + " " + name(b)); });
        endSub = TouchReader::touchEnd.subscribe(
            [this, name](auto& t, bool tap) { log.push_back("end " + name(t) + (tap ? " tap" : " hold")); });
        // Lets everything built above wake and start before a test sends its first touch.
        eng.frame();
    }
};

using Log = std::vector<std::string>;

TEST(TouchReader, TouchBegunOnTheInterfaceOnlyEndsMaybeOverUI) {
    TouchWorld w;
    w.eng.input().touchDown(0, TouchWorld::ON_BUTTON);
    w.eng.frame();
    // Where the touch began decides. Moving off the button and lifting over the map does not turn
    // it into a map touch.
    w.eng.input().touchMove(0, TouchWorld::ON_MAP);
    w.eng.frame();
    w.eng.input().touchUp(0, TouchWorld::ON_MAP);
    w.eng.frame();
    EXPECT_EQ(w.log, (Log{"endMaybeOverUI 0"}));
}

// A touch is a hold if it moved more than 1 % of the screen's width, or if it lasted too long over
// more than two frames. The time alone is not enough, so a slow frame rate does not turn taps into
// holds.
TEST(TouchReader, TapOrHoldByTimeFramesAndDistance) {
    struct Case {
        const char* name;
        float stepSeconds;  // per frame
        int framesHeld;     // frames from the start frame to the end frame
        float movedPixels;
        const char* end;
    };
    // The width is 1000, so the limit is 10 pixels: 5 passes and 11 does not. For the time, 3 x
    // 0.05 s = 150 ms is a hold and 3 x 0.0466 s = 139.8 ms a tap, while 2 x 0.1 s = 200 ms is
    // still a tap because only two frames passed.
    const Case cases[] = {
        {"quick, small move", 0.016f, 1, 5.f, "end 0 tap"},
        {"quick, moved over 1 % of the screen", 0.016f, 1, 11.f, "end 0 hold"},
        {"150 ms over 3 frames", 0.05f, 3, 0.f, "end 0 hold"},
        {"140 ms over 3 frames", 0.0466f, 3, 0.f, "end 0 tap"},
        {"200 ms within 2 frames", 0.1f, 2, 0.f, "end 0 tap"},
        {"200 ms within 2 frames, far", 0.1f, 2, 300.f, "end 0 hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchWorld w;
        w.eng.input().touchDown(0, TouchWorld::ON_MAP);
        w.eng.step(c.stepSeconds);
        // The step above was the start frame and the last step below is the end frame. For
        // framesHeld = 3 this runs twice, which puts the end three frames after the start.
        for (int i = 1; i < c.framesHeld; ++i) w.eng.step(c.stepSeconds);
        // The finger jumps only on release, so no move event appears in the log and the distance
        // is measured at the end.
        w.eng.input().touchUp(0, TouchWorld::ON_MAP + Vector2{c.movedPixels, 0});
        w.eng.step(c.stepSeconds);
        EXPECT_EQ(w.log, (Log{"start 0", c.end, "endMaybeOverUI 0"}));
    }
}

TEST(TouchReader, OnlyFingersZeroAndOneAndAtMostTwoTouches) {
    TouchWorld w;
    // The finger's number counts, not how many touches there are: a lone finger 2 is ignored from
    // start to end.
    w.eng.input().touchDown(2, TouchWorld::ON_MAP);  // the only touch, but finger 2
    w.eng.frame();
    w.eng.input().touchUp(2, TouchWorld::ON_MAP);
    w.eng.frame();
    EXPECT_TRUE(w.log.empty());

    w.eng.input().touchDown(0, TouchWorld::ON_MAP);
    w.eng.input().touchDown(1, TouchWorld::ON_MAP);
    w.eng.input().touchDown(2, TouchWorld::ON_MAP);
    w.eng.frame();
    w.eng.input().touchUp(2, TouchWorld::ON_MAP);
    w.eng.frame();
    // Three touches began in the same frame, but only two start, and lifting the third adds
    // nothing.
    EXPECT_EQ(w.log, (Log{"start 0", "start 1"}));
}

TEST(TouchReader, TwoFingerMovesReportTheSecondFinger) {
    TouchWorld w;
    w.eng.input().touchDown(0, TouchWorld::ON_MAP);
    w.eng.input().touchDown(1, TouchWorld::ON_MAP + Vector2{100, 0});
    w.eng.frame();
    // Removes the two start events, so only moves are compared from here on.
    w.log.clear();
    w.eng.input().touchMove(0, TouchWorld::ON_MAP + Vector2{0, 50});
    w.eng.frame();
    EXPECT_TRUE(w.log.empty());  // the first finger alone is not reported
    w.eng.input().touchMove(1, TouchWorld::ON_MAP + Vector2{100, 50});
    w.eng.frame();
    // The event passes both touches, the first finger's before the second's, though only the
    // second moved in this frame.
    EXPECT_EQ(w.log, (Log{"moveDouble 0 1"}));
}

TEST(TouchReader, SecondFingerMovesSinglyWhenTheFirstBeganOnTheInterface) {
    TouchWorld w;
    w.eng.input().touchDown(0, TouchWorld::ON_BUTTON);
    w.eng.input().touchDown(1, TouchWorld::ON_MAP);
    w.eng.frame();
    w.eng.input().touchMove(1, TouchWorld::ON_MAP + Vector2{0, 50});
    w.eng.frame();
    // Finger 0 began on the button and never started, so finger 1 is treated as the only finger: a
    // single move, not a double one.
    EXPECT_EQ(w.log, (Log{"start 1", "move 1"}));
}

TEST(TouchReader, IgnoringTheInterfaceCheckStartsEveryTouch) {
    TouchWorld w;
    // With the check off, a touch on the button starts like one on the map.
    w.reader->setUICheckIgnore(true);
    w.eng.input().touchDown(0, TouchWorld::ON_BUTTON);
    w.eng.frame();
    EXPECT_EQ(w.log, (Log{"start 0"}));
}

TEST(TouchReader, SpriteTapTargetOnTheUiLayer) {
    for (bool widgetOver : {false, true}) {
        SCOPED_TRACE(widgetOver);
        TouchWorld w;
        // A box 10 units in front of the camera, under the point the touch begins at.
        auto* sprite = w.eng.createObject("RuinIcon");
        sprite->setLayer(engine::Layers::UI);
        sprite->transform().localPosition = {0, 0, 10};
        // Wide enough to lie under both tested points, so only the button decides whether the
        // sprite is reached.
        sprite->addComponent<engine::BoxCollider>()->size = {2000, 2000, 1};
        int taps = 0;
        sprite->addComponent<SpriteTapListener>()->onTap = [&] { ++taps; };
        w.eng.frame();

        const Vector2 at = widgetOver ? TouchWorld::ON_BUTTON : TouchWorld::ON_MAP;
        EXPECT_TRUE(w.reader->IsPointerOverUIObject(at));
        // No touch has been sent yet: the query itself runs the tap listener. With the button
        // above the sprite the answer is also true, but the sprite gets no tap.
        EXPECT_EQ(taps, widgetOver ? 0 : 1);
        w.eng.input().touchDown(0, at);
        w.eng.frame();
        EXPECT_TRUE(w.log.empty());  // counts as over the interface
    }
}

TEST(TouchReader, RaycastWithoutMainCameraMisses) {
    TouchWorld w;
    auto* box = w.eng.createObject("Box");
    box->transform().localPosition = {0, 0, 10};
    box->addComponent<engine::BoxCollider>()->size = {50, 50, 1};
    w.eng.frame();
    engine::RaycastHit hit;
    // The point is the screen's centre, so the ray runs straight along +z and meets the box 10
    // units ahead.
    EXPECT_TRUE(TouchReader::raycast({500, 1000}, hit, engine::Layers::ALL));
    EXPECT_EQ(hit.gameObject(), box);

    w.eng.findObject("Camera")->setActive(false);
    EXPECT_FALSE(TouchReader::raycast({500, 1000}, hit, engine::Layers::ALL));
    // The same hit was filled by the first call. A miss has to clear it, or a caller could go on
    // with the old box.
    EXPECT_EQ(hit.collider, nullptr);
}

}  // namespace
