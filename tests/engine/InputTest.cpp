/*
 * Checks that input fed to the engine between frames becomes visible only when the next frame
 * runs. The feeding calls and the queries meet in the engine's one Input object, with frame() as
 * the step between them. Touches are followed finger by finger through their phases, and mouse
 * buttons and keys through their held, pressed and released states.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"

using engine::Engine;
using engine::Input;
using engine::TouchPhase;
using engine::Vector2;

namespace {

struct Seen {
    int fingerId;
    TouchPhase phase;
    Vector2 position, delta;
    bool operator==(const Seen&) const = default;
};

// Flattens the visible touches in reported order, so one comparison covers their number, order and
// fields.
std::vector<Seen> seen(const Input& in) {
    std::vector<Seen> out;
    for (const auto& t : in.allTouches()) out.push_back({t.fingerId, t.phase, t.position, t.deltaPosition});
    return out;
}

}  // namespace

TEST(EngineInput, TouchesShowOnTheNextFrameOnePhaseAtATime) {
    using P = TouchPhase;
    struct FrameCase {
        std::function<void(Input&)> feed;  // before the frame
        std::vector<Seen> want;            // during the frame
    };
    // The rows run in sequence on one engine, so each starts from the touches the last one left.
    // Moves between two frames merge: from {10, 20}, moves to {12, 20} and {15, 24} show as one
    // MOVED with delta {5, 4}.
    const std::vector<FrameCase> frames = {
        {[](Input& in) {
             in.touchDown(0, {10, 20});
         },
         {{0, P::BEGAN, {10, 20}, {0, 0}}}},
        {[](Input&) {}, {{0, P::STATIONARY, {10, 20}, {0, 0}}}},
        {[](Input& in) {
             in.touchMove(0, {12, 20});
             in.touchMove(0, {15, 24});
         },
         {{0, P::MOVED, {15, 24}, {5, 4}}}},
        {[](Input& in) {
             in.touchDown(1, {100, 100});
         },
         {{0, P::STATIONARY, {15, 24}, {0, 0}}, {1, P::BEGAN, {100, 100}, {0, 0}}}},
        {[](Input& in) {
             in.touchMove(0, {16, 24});
             in.touchUp(0, {17, 25});
             in.touchCancel(1);
         },
         {{0, P::ENDED, {17, 25}, {2, 1}}, {1, P::CANCELED, {100, 100}, {0, 0}}}},
        {[](Input&) {}, {}},
        // A tap shorter than a frame: begins in one frame, ends in the next.
        {[](Input& in) {
             in.touchDown(3, {5, 5});
             in.touchUp(3, {6, 5});
         },
         {{3, P::BEGAN, {6, 5}, {0, 0}}}},
        {[](Input&) {}, {{3, P::ENDED, {6, 5}, {0, 0}}}},
        {[](Input& in) {
             in.touchMove(9, {1, 1});
         },
         {}},  // news of an unknown finger is dropped
    };
    Engine eng;
    eng.input().touchDown(7, {1, 1});
    EXPECT_EQ(eng.input().touchCount(), 0);  // fed, not yet visible
    // Cancelling before any frame has run leaves a touch with both a beginning and an end to show.
    // Two frames let finger 7 pass, so the first row sees only finger 0.
    eng.input().touchCancel(7);
    eng.frame();
    eng.frame();
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        frames[i].feed(eng.input());
        eng.frame();
        EXPECT_EQ(seen(eng.input()), frames[i].want);
        EXPECT_EQ(eng.input().touchCount(), static_cast<int>(frames[i].want.size()));
    }
}

TEST(EngineInput, MouseAndKeysLatchedPerFrame) {
    Engine eng;
    Input& in = eng.input();
    in.mouseMove({300, 400});
    in.mouseButton(0, true);
    in.key("Escape", true);
    in.scroll(1.5f);
    // Scrolling between two frames adds up, 1.5 + 0.5 = 2, and is back at zero in the frame after.
    in.scroll(0.5f);
    EXPECT_FALSE(in.getMouseButton(0));  // nothing before the frame
    eng.frame();
    EXPECT_EQ(in.mousePosition(), (Vector2{300, 400}));
    EXPECT_TRUE(in.getMouseButton(0));
    EXPECT_TRUE(in.getMouseButtonDown(0));
    EXPECT_TRUE(in.getKey("Escape"));
    EXPECT_TRUE(in.getKeyDown("Escape"));
    EXPECT_FLOAT_EQ(in.mouseScrollDelta(), 2.f);

    eng.frame();
    EXPECT_TRUE(in.getMouseButton(0));
    EXPECT_FALSE(in.getMouseButtonDown(0));
    EXPECT_FALSE(in.getKeyDown("Escape"));
    EXPECT_FLOAT_EQ(in.mouseScrollDelta(), 0.f);

    in.mouseButton(0, false);
    in.key("Escape", false);
    in.key("Space", true);
    // Space goes down and up between frames, so it reports both edges in one frame and is not
    // held. A short touch differs: it spreads its phases over two frames.
    in.key("Space", false);
    eng.frame();
    EXPECT_FALSE(in.getMouseButton(0));
    EXPECT_TRUE(in.getMouseButtonUp(0));
    EXPECT_TRUE(in.getKeyUp("Escape"));
    EXPECT_FALSE(in.getKey("Space"));
    EXPECT_TRUE(in.getKeyDown("Space"));
    EXPECT_TRUE(in.getKeyUp("Space"));
}
