/*
 * Builds one small, well-formed bar in a live engine, then spoils or extends it and checks what
 * LayoutCheck::run reports. TopBar creates the scene; the fixture tests inherit it, while the
 * table test builds a new one for each case. A test changes fields through the pointers TopBar
 * keeps, calls run with a screen size and compares the kinds and paths that come back. Objects a
 * test adds get a frame before the check, while a field changed on an existing object can be
 * checked at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"

using namespace engine;
using enginetest::canvasObject;
using enginetest::imageObject;
using enginetest::Layout;
using enginetest::uiObject;
using Kind = LayoutCheck::Kind;

namespace {

// A top bar with two buttons in its corners and a title between them, on a canvas scaled from
// 1280 x 720: clean at every screen size.
struct TopBar {
    // The bar hangs from the top edge and spans y 640..720. In it Play covers x 10..170, Title
    // 440..840 and Quit 1110..1270, so the gaps are wide enough for one change to cause one
    // finding.
    TopBar() {
        eng.app().screenWidth = 1280;
        eng.app().screenHeight = 720;
        Canvas* canvas = canvasObject(eng, "Hud");
        auto* scaler = canvas->gameObject().addComponent<CanvasScaler>();
        scaler->uiScaleMode = CanvasScaler::ScaleMode::SCALE_WITH_SCREEN_SIZE;
        scaler->referenceResolution = {1280, 720};
        // On 2400 x 1080 this gives a canvas of about 1431 x 644 units instead of 1280 x 720; the
        // anchors at the bar's ends and middle absorb the difference.
        scaler->matchWidthOrHeight = 0.5f;
        bar = uiObject(eng, "Bar", &canvas->gameObject(), {{0, 1}, {1, 1}, {0.5f, 1}, {0, 80}});
        play = button("Play", {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {160, 60}, {10, 0}});
        quit = button("Quit", {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {160, 60}, {-10, 0}});
        title = label("Title", &bar->gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 60}},
                      "Round 12");
        eng.runFrames(1);
    }

    // The label stretches over the whole button and shows the button's name. Both labels are
    // called Label, so only the parents in a path tell them apart.
    RectTransform* button(const std::string& name, const Layout& l) {
        Image* image = imageObject(eng, name, &bar->gameObject(), l);
        image->gameObject().addComponent<Button>();
        label("Label", &image->gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}}, name);
        return image->rectTransform();
    }
    RichText* label(const std::string& name, GameObject* parent, const Layout& l, const std::string& text) {
        auto* t = uiObject(eng, name, parent, l)->gameObject().addComponent<RichText>();
        t->text = text;
        t->fontSize = 28;
        t->alignment = RichText::Alignment::CENTER;
        return t;
    }

    // The scene lives in the engine; the pointers below are borrowed and are not deleted here.
    Engine eng;
    RectTransform *bar = nullptr, *play = nullptr, *quit = nullptr;
    RichText* title = nullptr;
};

class LayoutCheckScreen : public ::testing::Test, public TopBar {};

TEST_F(LayoutCheckScreen, ACleanScreenIsCleanAtEverySize) {
    for (const auto& [w, h] : {std::pair{1280, 720}, {1600, 900}, {2400, 1080}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const auto findings = LayoutCheck::run(eng, w, h);
        EXPECT_TRUE(findings.empty()) << LayoutCheck::describe(findings);
    }
    // The last run was given 2400 x 1080, so a size left behind by it would show here.
    EXPECT_EQ(eng.app().screenWidth, 1280) << "the screen size is put back";
}

TEST(LayoutCheck, FindsEachKindWithThePaths) {
    struct Case {
        const char* what;
        std::function<void(TopBar&)> spoil;
        Kind want;
        std::string path, otherPath;
    };
    const Case cases[] = {
        {"a button pushed past the edge", [](TopBar& s) { s.play->anchoredPosition.x = -100; },
         Kind::OFF_SCREEN, "Hud/Bar/Play", ""},
        {"a button too small to tap",
         [](TopBar& s) {
             // The width stays 160, so the height of 40 alone makes the button too small; the 60
             // it had before passes.
             s.quit->sizeDelta = {160, 40};
         },
         Kind::TOO_SMALL, "Hud/Bar/Quit", ""},
        {"one button moved onto the other",
         [](TopBar& s) {
             // Quit keeps its pivot on the right edge, so x 250 puts it at 90..250: it covers
             // Play's 90..170 and stops short of the title at 440.
             s.quit->anchorMin = s.quit->anchorMax = {0, 0.5f};
             s.quit->anchoredPosition = {250, 0};
         },
         Kind::OVERLAP, "Hud/Bar/Play", "Hud/Bar/Quit"},
        {"a title too long for its box",
         [](TopBar& s) { s.title->text = "Round 12 of the long winter, and the harbour still frozen"; },
         Kind::TEXT_OUTSIDE, "Hud/Bar/Title", ""},
        {"the title over a button's label",
         [](TopBar& s) {
             RectTransform* rt = s.title->rectTransform();
             rt->anchorMin = rt->anchorMax = {0, 0.5f};
             // The title's box now runs from -50 to 350, past the left edge, yet no OFF_SCREEN
             // finding is expected. Its centred text sits around x 150 and meets the label centred
             // at 90.
             rt->anchoredPosition = {150, 0};
         },
         Kind::TEXT_OVERLAP, "Hud/Bar/Play/Label", "Hud/Bar/Title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case keeps one spoiled field from adding a finding to the next
        // case.
        TopBar s;
        c.spoil(s);
        const auto findings = LayoutCheck::run(s.eng, 1280, 720);
        // Leaves the test on a wrong count, because findings[0] below must not be read from an
        // empty vector.
        ASSERT_EQ(findings.size(), 1u) << LayoutCheck::describe(findings);
        EXPECT_EQ(findings[0].kind, c.want);
        EXPECT_EQ(findings[0].path, c.path);
        // Empty for a finding about a single element. For a pair, the element created earlier is
        // expected in path and the later one here.
        EXPECT_EQ(findings[0].otherPath, c.otherPath);
    }
}

TEST_F(LayoutCheckScreen, WhatIsHiddenOrCutOnPurposeIsNoFinding) {
    // A pop-up over the bar: its opaque panel lies between the bar's buttons and its own.
    Canvas* top = canvasObject(eng, "Popups", Canvas::RenderMode::SCREEN_SPACE_OVERLAY, 10);
    Image* panel = imageObject(eng, "Panel", &top->gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}});
    // Ok covers x 20..180 and y 650..710, so it lies over most of Play at 10..170.
    Image* ok = imageObject(eng, "Ok", &panel->gameObject(), {{0, 1}, {0, 1}, {0, 1}, {160, 60}, {20, -10}});
    ok->gameObject().addComponent<Button>();
    // A title cut with an ellipsis, as asked.
    title->text = "Round 12 of the long winter, and the harbour still frozen";
    // The same text is a TEXT_OUTSIDE finding in the table above; here the overflow mode makes the
    // difference.
    title->overflowMode = RichText::OverflowMode::ELLIPSIS;
    // A row scrolled out of a masked list.
    RectTransform* view =
        uiObject(eng, "List", &panel->gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 200}});
    view->gameObject().addComponent<RectMask2D>();
    // The list reaches 100 units above the screen's centre and the row starts 370 above it, at y
    // 730. That is outside the mask and also past the screen's top at 720.
    Image* row = imageObject(eng, "Row", &view->gameObject(),
                             {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 60}, {0, 400}});
    row->gameObject().addComponent<Button>();
    eng.runFrames(1);
    auto findings = LayoutCheck::run(eng, 1280, 720);
    EXPECT_TRUE(findings.empty()) << LayoutCheck::describe(findings);

    // A see-through panel hides nothing.
    panel->color.a = 0.5f;
    findings = LayoutCheck::run(eng, 1280, 720);
    ASSERT_EQ(findings.size(), 1u) << LayoutCheck::describe(findings);
    EXPECT_EQ(findings[0].kind, Kind::OVERLAP);
    EXPECT_EQ(findings[0].path, "Hud/Bar/Play");
    EXPECT_EQ(findings[0].otherPath, "Popups/Panel/Ok");
}

// A slider that takes no taps shows a value (a health bar) and may be thin; one that takes taps may not.
TEST_F(LayoutCheckScreen, OnlyControlsThatTakeTapsMustBeAFingerWide) {
    // The local bar hides the member from its own declaration on, so without this-> the
    // initializer would read the new, still unset pointer. The slider covers y 644..650 and ends
    // where the title's box begins.
    RectTransform* bar = uiObject(eng, "HealthBar", &this->bar->gameObject(),
                                  {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {76, 6}, {0, 4}});
    auto* slider = bar->gameObject().addComponent<Slider>();
    slider->interactable = false;
    eng.runFrames(1);
    auto findings = LayoutCheck::run(eng, 1280, 720);
    EXPECT_TRUE(findings.empty()) << LayoutCheck::describe(findings);

    // The size is unchanged, so the flag alone turns a clean result into a finding.
    slider->interactable = true;
    findings = LayoutCheck::run(eng, 1280, 720);
    ASSERT_EQ(findings.size(), 1u) << LayoutCheck::describe(findings);
    EXPECT_EQ(findings[0].kind, Kind::TOO_SMALL);
    EXPECT_EQ(findings[0].path, "Hud/Bar/HealthBar");
}

}  // namespace
