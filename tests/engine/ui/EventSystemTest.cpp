/*
 * Builds small user interfaces on an 800 x 600 screen and checks which object a pointer finds,
 * what a click or touch sets off and what becomes selected. Input takes two paths: direct calls on
 * the event system act at once, while touches and mouse events given to the engine's input take
 * effect when a frame runs. Results are read from click counters and a press log kept beside each
 * scene. Tests that count clicks or log presses build a new scene per case, so nothing carries
 * over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "engine/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/RichText.h"

using engine::Button;
using engine::Camera;
using engine::Canvas;
using engine::CanvasGroup;
using engine::Engine;
using engine::EventSystem;
using engine::GameObject;
using engine::InputField;
using engine::RichText;
using engine::Vector2;
using enginetest::canvasObject;
using enginetest::imageObject;
using enginetest::Layout;
using enginetest::uiObject;

namespace {

// Layout of a w x h box with its bottom left corner at (x, y) on the 800 x 600 screen.
Layout box(float x, float y, float w, float h) {
    // The three zero pairs pin the box to its parent's bottom left corner, so position and size
    // are plain pixels from there. Under a parent that does not start at the screen's corner, the
    // box moves with it.
    return {{0, 0}, {0, 0}, {0, 0}, {w, h}, {x, y}};
}

// Stretches from corner to corner of the parent, whatever its size; the zero size adds nothing to
// that.
const Layout FILL{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

// Two overlay canvases and a world-space one:
//   Back (sort 0): Panel fills the screen; PlayButton 300..500 x 260..340 with a Label over it;
//                  Locked button 0..100 x 0..100, not interactable; NoTarget (raycastTarget off)
//                  700..800 x 500..600; Hidden (inactive) 0..100 x 500..600; Overlap1 and
//                  Overlap2 both 600..700 x 0..100; Name input 0..200 x 200..250.
//   Popup (sort 5): Dialog 350..450 x 300..400.
//   World (world space, sort 100): WorldImage in front of the camera, under the centre.
struct Menu {
    // Declared first so that it is destroyed last: the subscriptions below go while the buttons
    // they belong to still exist.
    Engine eng;
    EventSystem* events = nullptr;
    Button *play = nullptr, *locked = nullptr;
    InputField* name = nullptr;
    Canvas *back = nullptr, *popup = nullptr;
    int playClicks = 0, lockedClicks = 0;
    // Held for as long as the scene, as the counters they raise are its members. The handlers keep
    // a pointer to this object, so a Menu must not be copied or moved.
    engine::Event<>::Subscription playSub, lockedSub;

    Menu() {
        eng.app().screenWidth = 800;
        eng.app().screenHeight = 600;
        auto* camObj = eng.createObject("Camera");
        camObj->setTag(Camera::MAIN_CAMERA_TAG);
        camObj->addComponent<Camera>()->fieldOfView = 90;
        events = eng.createObject("EventSystem")->addComponent<EventSystem>();

        Canvas* world = canvasObject(eng, "World", Canvas::RenderMode::WORLD_SPACE, 100);
        // At depth 10 a 90 degree view reaches 10 units to either side of its axis, and this
        // canvas reaches 2. It therefore covers the middle fifth of that span: (400, 320) is on it
        // and (50, 50) is not.
        world->rectTransform()->sizeDelta = {4, 4};
        world->transform().localPosition = {0, 0, 10};
        imageObject(eng, "WorldImage", &world->gameObject(), FILL);

        back = canvasObject(eng, "Back");
        GameObject* b = &back->gameObject();
        imageObject(eng, "Panel", b, FILL);
        auto* playImg = imageObject(eng, "PlayButton", b, box(300, 260, 200, 80));
        play = playImg->gameObject().addComponent<Button>();
        // The label covers the whole button, so a pointer over the button finds the label first
        // and a click has to climb to the parent.
        uiObject(eng, "Label", &play->gameObject(), FILL)->gameObject().addComponent<RichText>()->text =
            "Play";
        locked = imageObject(eng, "Locked", b, box(0, 0, 100, 100))->gameObject().addComponent<Button>();
        locked->interactable = false;
        imageObject(eng, "NoTarget", b, box(700, 500, 100, 100))->raycastTarget = false;
        imageObject(eng, "Hidden", b, box(0, 500, 100, 100))->gameObject().setActive(false);
        // The two overlaps have the same rectangle on the same canvas, so only the order in which
        // they are created decides which is on top.
        imageObject(eng, "Overlap1", b, box(600, 0, 100, 100));
        imageObject(eng, "Overlap2", b, box(600, 0, 100, 100));
        name = imageObject(eng, "Name", b, box(0, 200, 200, 50))->gameObject().addComponent<InputField>();

        popup = canvasObject(eng, "Popup", Canvas::RenderMode::SCREEN_SPACE_OVERLAY, 5);
        imageObject(eng, "Dialog", &popup->gameObject(), box(350, 300, 100, 100));

        playSub = play->onClick.subscribe([this] { ++playClicks; });
        lockedSub = locked->onClick.subscribe([this] { ++lockedClicks; });
    }

    // Gives an empty string when nothing is hit, so tables can state a miss as plain text and no
    // null object is read.
    std::string topName(Vector2 p) const {
        GameObject* o = events->raycast(p);
        return o ? o->name() : "";
    }
};

}  // namespace

TEST(UiEventSystem, TopmostTargetUnderThePointer) {
    struct Case {
        Vector2 point;
        const char* want;
    };
    // The points sit where one rule decides. (400, 350) is above the button's top edge at 340 but
    // inside the dialog, and (750, 550) is inside NoTarget, which lets the pointer through to the
    // panel.
    const Case cases[] = {
        {{400, 350}, "Dialog"},  // the popup canvas sorts above
        {{320, 300}, "Label"},   // a child lies above its parent
        {{320, 262}, "Label"},   {{50, 50}, "Locked"}, {{750, 550}, "Panel"},  // raycastTarget off
        {{50, 550}, "Panel"},                                                  // inactive
        {{650, 50}, "Overlap2"},                                               // the later sibling lies above
        {{100, 225}, "Name"},    {{900, 300}, ""},                             // off the screen
        {{-1, -1}, ""},
    };
    // One scene serves all the rows because looking up a point changes nothing in it.
    Menu m;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(m.topName(c.point), c.want);
        // Both queries must agree: the pointer is over the interface exactly when something is
        // named.
        EXPECT_EQ(m.events->isPointerOverUI(c.point), std::string(c.want) != "");
    }
    std::vector<std::string> all;
    for (const auto& r : m.events->raycastAll({400, 320})) all.push_back(r.gameObject->name());
    // Front to back. The world-space image comes last although its canvas has the highest sorting
    // order, 100: overlay canvases lie above world-space ones whatever their numbers.
    EXPECT_EQ(all, (std::vector<std::string>{"Dialog", "Label", "PlayButton", "Panel", "WorldImage"}));
    EXPECT_EQ(m.events->raycastAll({400, 320}).front().canvas, m.popup);
    EXPECT_EQ(EventSystem::current(), m.events);
}

TEST(UiEventSystem, SortingChangesAndBlockingGroups) {
    // The steps below build on each other, each starting from the state the last one left. No
    // frame runs between them, so every change must show in the next lookup.
    Menu m;
    m.popup->sortingOrder = -1;  // now below the back canvas
    EXPECT_EQ(m.topName({400, 320}), "Label");
    m.popup->sortingOrder = 0;  // a tie: the canvas enabled later lies above
    EXPECT_EQ(m.topName({400, 320}), "Dialog");
    // The dialog is still there and still on top, but its group lets the pointer through to what
    // lies below.
    m.popup->gameObject().addComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(m.topName({400, 320}), "Label");
    m.back->setEnabled(false);
    // With one overlay switched off and the other not blocking, the world-space image is finally
    // reached.
    EXPECT_EQ(m.topName({400, 320}), "WorldImage");
    EXPECT_EQ(m.topName({50, 50}), "");
}

TEST(UiEventSystem, ClickReachesTheFirstSelectableUpThePointer) {
    struct Case {
        Vector2 point;
        bool wantDelivered;
        int wantPlay, wantLocked;
    };
    // (499, 339) is just inside the button's top right corner at (500, 340). Delivered means that
    // a usable control took the click, so it is false both for the locked button and where no
    // control is found.
    const Case cases[] = {
        {{320, 300}, true, 1, 0},  // on the label: its parent button takes the click
        {{499, 339}, true, 1, 0},
        {{400, 350}, false, 0, 0},  // the dialog has no control and covers the button
        {{50, 50}, false, 0, 0},    // a locked button swallows the click
        {{750, 550}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        // A new scene per row, so the counters start at zero and each wanted count is that of a
        // single click.
        Menu m;
        EXPECT_EQ(m.events->click(c.point), c.wantDelivered);
        EXPECT_EQ(m.playClicks, c.wantPlay);
        EXPECT_EQ(m.lockedClicks, c.wantLocked);
    }
}

TEST(UiEventSystem, FrameInputPressesAndReleases) {
    struct Case {
        const char* name;
        // Each gesture runs its own frames, because which events share a frame is part of what is
        // tested.
        std::function<void(engine::Input&, Engine&)> gesture;
        int wantClicks;
    };
    const Case cases[] = {
        {"tap on the button",
         [](engine::Input& in, Engine& e) {
             in.touchDown(0, {320, 300});
             e.frame();
             // The finger has slid by (10, 5) but is still over the button, so it counts as a
             // click.
             in.touchUp(0, {330, 305});
             e.frame();
         },
         1},
        {"tap shorter than a frame",
         [](engine::Input& in, Engine& e) {
             // Both events arrive before any frame. The press must not be lost because the finger
             // is already up when the frame runs.
             in.touchDown(0, {320, 300});
             in.touchUp(0, {320, 300});
             // Two frames, so the press and the release may be handled in separate ones.
             e.runFrames(2);
         },
         1},
        {"press on the button, release off it",
         [](engine::Input& in, Engine& e) {
             in.touchDown(1, {320, 300});
             e.frame();
             // (100, 500) is on the panel, outside the button. The click needs the release over
             // the control that took the press, and finger 1 shows that this is not tied to the
             // first finger.
             in.touchMove(1, {100, 500});
             in.touchUp(1, {100, 500});
             e.frame();
         },
         0},
        {"cancelled touch",
         [](engine::Input& in, Engine& e) {
             in.touchDown(0, {320, 300});
             e.frame();
             // The finger never left the button, so only the cancelling keeps this from being a
             // click.
             in.touchCancel(0);
             e.frame();
         },
         0},
        {"mouse click",
         [](engine::Input& in, Engine& e) {
             in.mouseMove({320, 300});
             in.mouseButton(0, true);
             e.frame();
             in.mouseButton(0, false);
             e.frame();
         },
         1},
        {"right mouse button",
         [](engine::Input& in, Engine& e) {
             in.mouseMove({400, 300});
             in.mouseButton(1, true);
             e.frame();
             in.mouseButton(1, false);
             e.frame();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m;
        c.gesture(m.eng.input(), m.eng);
        EXPECT_EQ(m.playClicks, c.wantClicks);
    }
}

TEST(UiEventSystem, SelectionFocusesInputFields) {
    Menu m;
    std::vector<std::string> ended;
    // Kept in a variable so that the handler stays attached through the test. It is declared after
    // the list it writes to and so goes before it.
    auto sub = m.name->onEndEdit.subscribe([&](const std::string& t) { ended.push_back(t); });
    m.events->click({100, 225});
    EXPECT_EQ(m.events->currentSelected(), &m.name->gameObject());
    EXPECT_TRUE(m.name->isFocused());
    // Typed while the field has the focus; the text is reported when editing ends, not here.
    m.name->typeText("Ada");
    m.events->click({320, 300});  // pressing the button selects it instead
    EXPECT_EQ(m.events->currentSelected(), &m.play->gameObject());
    EXPECT_FALSE(m.name->isFocused());
    // Moving the selection away ends the edit once, with the full text.
    EXPECT_EQ(ended, (std::vector<std::string>{"Ada"}));
    m.events->click({750, 550});  // nothing selectable
    EXPECT_EQ(m.events->currentSelected(), nullptr);

    m.name->interactable = false;  // a locked field is not selected
    // The click lands on the field itself, so being locked is all that keeps it from being
    // selected.
    m.events->click({100, 225});
    EXPECT_EQ(m.events->currentSelected(), nullptr);
    EXPECT_FALSE(m.name->isFocused());
}

namespace {

// Writes down every press and release it is handed, with the pointer and the object that took the press.
class PressRecorder final : public engine::Component,
                            public engine::PointerDownHandler,
                            public engine::PointerUpHandler {
public:
    // Implements the two handler interfaces and is no Selectable, so it can take presses without
    // ever counting as clicked.
    void onPointerDown(const engine::PointerEventData& e) override { note("down", e); }
    void onPointerUp(const engine::PointerEventData& e) override { note("up", e); }

    // Belongs to the scene and must be set before the first press arrives, as it is used without a
    // null check.
    std::vector<std::string>* log = nullptr;

private:
    // Writes lines such as "down Card 0": event, object and pointer id. " elsewhere" is added when
    // the event names a different object as the pressed one, so a wanted line without it checks
    // that too.
    void note(const char* what, const engine::PointerEventData& e) {
        log->push_back(std::string(what) + " " + gameObject().name() + " " + std::to_string(e.pointerId) +
                       (e.pointerPress == &gameObject() ? "" : " elsewhere"));
    }
};

// On the 800 x 600 screen: Card 100..300 x 100..300 records presses, its Picture child (no handler)
// 150..250 x 150..250, its Buy button 100..300 x 100..140; Plain 500..600 x 100..200 records nothing.
struct Cards {
    Engine eng;
    EventSystem* events = nullptr;
    std::vector<std::string> log;
    PressRecorder* card = nullptr;
    Button* buy = nullptr;
    int buys = 0;
    engine::Event<>::Subscription buySub;

    // Needs no camera, since its one canvas is an overlay.
    Cards() {
        eng.app().screenWidth = 800;
        eng.app().screenHeight = 600;
        events = eng.createObject("EventSystem")->addComponent<EventSystem>();
        GameObject* root = &canvasObject(eng, "Canvas")->gameObject();
        GameObject* c = &imageObject(eng, "Card", root, box(100, 100, 200, 200))->gameObject();
        card = c->addComponent<PressRecorder>();
        // Set right after the component is added and before any frame, so no press can find it
        // empty.
        card->log = &log;
        // Measured from the card's corner at (100, 100): 100 + 50 = 150, up to 250 on both axes.
        imageObject(eng, "Picture", c, {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {50, 50}});
        // Fills the card's bottom strip up to y 140 and so stays clear of the picture, which
        // starts at 150.
        buy = imageObject(eng, "Buy", c, {{0, 0}, {0, 0}, {0, 0}, {200, 40}, {0, 0}})
                  ->gameObject()
                  .addComponent<Button>();
        buySub = buy->onClick.subscribe([this] { ++buys; });
        imageObject(eng, "Plain", root, box(500, 100, 100, 100));
    }
};

}  // namespace

TEST(UiEventSystem, PressAndReleaseReachTheObjectThatTookThePress) {
    struct Case {
        const char* name;
        // Gets the whole scene and not just the input, because some gestures disable or destroy
        // the card midway.
        std::function<void(Cards&)> gesture;
        std::vector<std::string> log;
        int buys;
    };
    const Case cases[] = {
        {"finger on the card, lifted off it",
         [](Cards& c) {
             // (120, 280) is bare card: left of the picture, which starts at x 150, and above the
             // button, which ends at y 140.
             c.eng.input().touchDown(0, {120, 280});
             c.eng.frame();
             c.eng.input().touchMove(0, {700, 500});
             // Nothing lies at (700, 500), yet the release still goes to the card, because it
             // follows the press and not the pointer.
             c.eng.input().touchUp(0, {700, 500});
             c.eng.frame();
         },
         {"down Card 0", "up Card 0"},
         0},
        {"on a child without a handler: its parent takes it",
         [](Cards& c) {
             // The picture covers this point but handles nothing, so the search climbs to the
             // card. Pointer id 3 must come through unchanged in both lines.
             c.eng.input().touchDown(3, {200, 200});
             c.eng.frame();
             c.eng.input().touchUp(3, {200, 200});
             c.eng.frame();
         },
         {"down Card 3", "up Card 3"},
         0},
        {"on the card's button: the button takes it and clicks",
         [](Cards& c) {
             // The button lies within the card and takes the press first. The search stops there,
             // so the card logs nothing.
             c.eng.input().touchDown(0, {200, 120});
             c.eng.frame();
             c.eng.input().touchUp(0, {200, 120});
             c.eng.frame();
         },
         {},
         1},
        {"a cancelled touch still releases",
         [](Cards& c) {
             c.eng.input().touchDown(0, {120, 280});
             c.eng.frame();
             // A cancelled touch still sends the release, so a handler that began something on the
             // press gets to end it.
             c.eng.input().touchCancel(0);
             c.eng.frame();
         },
         {"down Card 0", "up Card 0"},
         0},
        {"the mouse",
         [](Cards& c) {
             c.eng.input().mouseMove({120, 280});
             // The mouse reports pointer id -1, which keeps it apart from the fingers, numbered
             // from 0 here.
             c.eng.input().mouseButton(0, true);
             c.eng.frame();
             c.eng.input().mouseButton(0, false);
             c.eng.frame();
         },
         {"down Card -1", "up Card -1"},
         0},
        {"two fingers, each released on its own",
         [](Cards& c) {
             c.eng.input().touchDown(0, {120, 280});
             // The second finger presses Plain, which has no handler. Its release comes first and
             // must not release the card, which the first finger still holds.
             c.eng.input().touchDown(1, {550, 150});
             c.eng.frame();
             c.eng.input().touchUp(1, {550, 150});
             c.eng.frame();
             c.eng.input().touchUp(0, {120, 280});
             c.eng.frame();
         },
         {"down Card 0", "up Card 0"},
         0},
        {"a disabled handler is passed over",
         [](Cards& c) {
             // The card's image still catches the pointer; only its handler is skipped, and no
             // object above it has one.
             c.card->setEnabled(false);
             c.eng.input().touchDown(0, {120, 280});
             c.eng.frame();
             c.eng.input().touchUp(0, {120, 280});
             c.eng.frame();
         },
         {},
         0},
        {"the pressed object goes before the release",
         [](Cards& c) {
             c.eng.input().touchDown(0, {120, 280});
             c.eng.frame();
             // The frame after this completes the removal, so the later release has no receiver.
             // It must be dropped without touching the destroyed card, and the log keeps just the
             // press.
             c.eng.destroy(&c.card->gameObject());
             c.eng.frame();
             c.eng.input().touchUp(0, {120, 280});
             c.eng.frame();
         },
         {"down Card 0"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cards cards;
        c.gesture(cards);
        EXPECT_EQ(cards.log, c.log);
        EXPECT_EQ(cards.buys, c.buys);
    }
}

TEST(UiEventSystem, ASyntheticClickPressesAndReleasesTheHandlerToo) {
    Cards cards;
    // The return value speaks of controls only. The card's handler gets its press and release
    // within this call, without a frame.
    EXPECT_FALSE(cards.events->click({120, 280}));  // no Selectable: nothing clicked
    // Stops here if the count is wrong, because the lines below index both entries.
    ASSERT_EQ(cards.log.size(), 2u);
    // rfind with position 0 tests for a prefix, which leaves open the pointer id that a synthetic
    // click carries.
    EXPECT_EQ(cards.log[0].rfind("down Card ", 0), 0u) << cards.log[0];
    EXPECT_EQ(cards.log[1].rfind("up Card ", 0), 0u) << cards.log[1];
    // The press must name the card itself as the pressed object.
    EXPECT_EQ(cards.log[0].find("elsewhere"), std::string::npos);
}
