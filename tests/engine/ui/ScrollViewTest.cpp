/*
 * Drives a scroll rect by finger, wheel and direct position calls, then checks where its content
 * ends up and which rows report a click. The fixture builds the scene and runs one frame; each
 * test feeds input, steps frames so that the engine can act on it, and reads the content's
 * anchored y, the scroll velocity or the list of clicked rows. Anchored y is 0 at the top of the
 * list and grows as the list moves up, reaching 800 at the bottom: 1000 of rows less the 200 in
 * view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/VerticalLayoutGroup.h"

using namespace engine;
using enginetest::canvasObject;
using enginetest::imageObject;
using enginetest::uiObject;

namespace {

constexpr int ROWS = 10;
constexpr float ROW_HEIGHT = 100.f;
constexpr int MAX_FRAMES = 600;  // ten seconds of frames: far more than any movement here takes

// A 200 x 200 scroll view in the middle of an 800 x 600 screen (y 200..400), its masked viewport
// showing two of ten 100-high button rows laid out by a vertical group.
class ScrollView : public ::testing::Test {
protected:
    void SetUp() override {
        eng.app().screenWidth = 800;
        eng.app().screenHeight = 600;
        eng.createObject("EventSystem")->addComponent<EventSystem>();
        Canvas* canvas = canvasObject(eng, "Canvas");
        Image* back = imageObject(eng, "Scroll", &canvas->gameObject(),
                                  {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}});
        scroll = back->gameObject().addComponent<ScrollRect>();
        RectTransform* view =
            uiObject(eng, "Viewport", &back->gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}});
        view->gameObject().addComponent<RectMask2D>();
        // Anchored and pivoted at the viewport's top edge, so y 0 shows row 0 first. The zero
        // width is relative to the stretched anchors and gives the viewport's full width.
        content = uiObject(eng, "Content", &view->gameObject(),
                           {{0, 1}, {1, 1}, {0.5f, 1}, {0, ROWS * ROW_HEIGHT}});
        auto* column = content->gameObject().addComponent<VerticalLayoutGroup>();
        column->childForceExpandHeight = false;
        for (int i = 0; i < ROWS; ++i) {
            Image* row = imageObject(eng, "Row" + std::to_string(i), &content->gameObject(),
                                     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, ROW_HEIGHT}});
            row->gameObject().addComponent<LayoutElement>()->preferredHeight = ROW_HEIGHT;
            auto* b = row->gameObject().addComponent<Button>();
            // The index is captured by value, so each row reports its own number after the loop
            // has moved on.
            subs.push_back(b->onClick.subscribe([this, i] { clicked.push_back(i); }));
        }
        scroll->viewport = view;
        scroll->content = content;
        scroll->vertical = true;
        scroll->horizontal = false;
        eng.runFrames(1);
    }

    // A finger from one point to another in steps, one frame each, then lifted.
    void drag(Vector2 from, Vector2 to, int steps) {
        eng.input().touchDown(0, from);
        eng.runFrames(1);
        for (int k = 1; k <= steps; ++k) {
            // The fraction k / steps reaches 1 on the last step, so the finger is already at its
            // end point when it is lifted.
            eng.input().touchMove(0,
                                  from + (to - from) * (static_cast<float>(k) / static_cast<float>(steps)));
            eng.runFrames(1);
        }
        eng.input().touchUp(0, to);
        eng.runFrames(1);
    }
    void tap(Vector2 at) {
        eng.input().touchDown(1, at);
        eng.runFrames(1);
        eng.input().touchUp(1, at);
        eng.runFrames(1);
    }
    bool settles() {
        // Waits for a velocity of exactly zero and gives false if that takes more than MAX_FRAMES.
        return eng.runUntil([&] { return scroll->velocity() == Vector2{}; }, MAX_FRAMES);
    }

    Engine eng;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<int> clicked;
    // Declared after eng and clicked, so the subscriptions are destroyed before the engine and
    // before the vector their callbacks write to.
    std::vector<Event<>::Subscription> subs;
};

TEST_F(ScrollView, AFingerDragsTheListAndItCoastsToAStopWithoutClicking) {
    drag({400, 250}, {400, 370}, 6);  // up by 120 pixels over a tenth of a second
    const float released = content->anchoredPosition.y;
    // Ten of the 120 pixels are left as slack for movement lost at the start of the drag.
    EXPECT_GE(released, 110.f);
    EXPECT_TRUE(clicked.empty()) << "a drag is not a tap";
    eng.runFrames(1);
    EXPECT_GT(content->anchoredPosition.y, released) << "inertia carries the list on";
    ASSERT_TRUE(settles()) << "the list still moves after " << MAX_FRAMES << " frames";
    EXPECT_LE(content->anchoredPosition.y, (ROWS - 2) * ROW_HEIGHT + 0.01f);
    // Position 1 is the top and 0 the bottom: at y 200 it would be 1 - 200 / 800 = 0.75.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(),
                1.f - content->anchoredPosition.y / ((ROWS - 2) * ROW_HEIGHT), 1e-4f);
}

TEST_F(ScrollView, PulledPastTheTopItSpringsBack) {
    drag({400, 350}, {400, 250}, 4);  // down: past the top of the list
    EXPECT_LT(content->anchoredPosition.y, 0.f);
    EXPECT_GT(content->anchoredPosition.y, -100.f) << "it gives way less than the finger moved";
    ASSERT_TRUE(eng.runUntil(
        [&] { return std::fabs(content->anchoredPosition.y) < 0.01f && scroll->velocity() == Vector2{}; },
        MAX_FRAMES))
        << "back at the top, at rest; now at " << content->anchoredPosition.y;
}

TEST_F(ScrollView, TheWheelScrollsAndAClampedListStopsAtItsEnds) {
    scroll->movementType = ScrollRect::MovementType::CLAMPED;
    eng.input().mouseMove({400, 300});
    struct Step {
        float wheel, wantY;
    };
    // The steps build on each other at 40 pixels a unit: -1 gives 40, -2 adds 80 for 120, 5 would
    // give -80 and stops at 0, and -100 would give 4000 and stops at 800.
    const Step steps[] = {{-1, 40}, {-2, 120}, {5, 0}, {-100, (ROWS - 2) * ROW_HEIGHT}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wheel);
        eng.input().scroll(s.wheel);
        eng.runFrames(1);
        EXPECT_NEAR(content->anchoredPosition.y, s.wantY, 0.01f);
    }
}

TEST_F(ScrollView, RowsOutsideTheViewportAreNeitherTappedNorHit) {
    // Row 2 lies at screen y 100..200, under the viewport and on the screen.
    tap({400, 150});
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(EventSystem::current()->raycast({400, 150}), nullptr);
    tap({400, 350});
    EXPECT_EQ(clicked, std::vector<int>{0});
    // Scrolled by two rows, row 2 is in view and takes the tap.
    scroll->setVerticalNormalizedPosition(1.f - 2.f / (ROWS - 2));
    tap({400, 350});
    EXPECT_EQ(clicked, (std::vector<int>{0, 2}));
}

}  // namespace
