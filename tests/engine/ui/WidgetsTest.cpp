/*
 * Exercises the widgets by calling their methods directly, without running a frame, so every
 * result checked here is available as soon as the call returns. The tests create an engine, add a
 * component to an object, change it and compare its state; where events matter, a subscription
 * held in a local records them in order. Tables of cases cover the ranges and edge values, and the
 * button, slider and input field cases each get a fresh engine so that no state carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UiTestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

using engine::Button;
using engine::CanvasGroup;
using engine::Engine;
using engine::GameObject;
using engine::InputField;
using engine::ScrollRect;
using engine::Slider;
using engine::Toggle;
using engine::Vector2;
using enginetest::Layout;
using enginetest::uiObject;

TEST(UiButton, ClicksOnlyWhenItCanBeClicked) {
    struct Case {
        const char* name;
        std::function<void(Button&, GameObject& parent)> prepare;
        bool wantClick;
    };
    // The click is refused by the button's own flag, a disabled component, an inactive parent or a
    // group above that forbids interaction. The last case shows that a group's flag counts only
    // while the group itself is enabled.
    const Case cases[] = {
        {"interactable", [](Button&, GameObject&) {}, true},
        {"not interactable", [](Button& b, GameObject&) { b.interactable = false; }, false},
        {"component disabled", [](Button& b, GameObject&) { b.setEnabled(false); }, false},
        {"parent inactive", [](Button&, GameObject& p) { p.setActive(false); }, false},
        {"group above forbids interaction",
         [](Button&, GameObject& p) { p.addComponent<CanvasGroup>()->interactable = false; }, false},
        {"disabled group does not count",
         [](Button&, GameObject& p) {
             auto* g = p.addComponent<CanvasGroup>();
             g->interactable = false;
             g->setEnabled(false);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine eng;
        auto* parent = eng.createObject("panel");
        auto* button = eng.createObject("button", parent)->addComponent<Button>();
        int clicks = 0;
        auto sub = button->onClick.subscribe([&] { ++clicks; });
        c.prepare(*button, *parent);
        // The query, the return value of click and the number of events must agree.
        EXPECT_EQ(button->isInteractable(), c.wantClick);
        EXPECT_EQ(button->click(), c.wantClick);
        EXPECT_EQ(clicks, c.wantClick ? 1 : 0);
        // Once the subscription is reset, a click that succeeds no longer reaches the callback, so
        // the count stays as it was.
        sub.reset();
        button->click();
        EXPECT_EQ(clicks, c.wantClick ? 1 : 0);
    }
}

TEST(UiToggle, ChangeEventsOnlyOnChange) {
    Engine eng;
    auto* t = eng.createObject("toggle")->addComponent<Toggle>();
    std::vector<bool> seen;
    auto sub = t->onValueChanged.subscribe([&](bool on) { seen.push_back(on); });
    t->setIsOn(true);
    t->setIsOn(true);
    // A silent change back to off. The click below therefore turns the toggle on again and raises
    // a second true, which is why two trues follow each other in the record.
    t->setIsOnWithoutNotify(false);
    EXPECT_FALSE(t->isOn());
    t->onPointerClick();
    t->interactable = false;
    // Ignored because the toggle is not interactable: it stays on and raises nothing.
    t->onPointerClick();
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST(UiSlider, ValueKeptInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float min, max;
        bool whole;
        float set, want, wantNormalized;
    };
    // Whole numbers round halves to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2. Limits may
    // run backwards: from 10 to 0, the value 4 is (4 - 10) / (0 - 10) = 0.6 of the way. An empty
    // range gives position 0 instead of dividing by zero, a range without a whole number in it
    // (0.5 to 0.7) leaves the value unrounded, and NaN ends as 0.
    const Case cases[] = {
        {0, 10, false, 3.25f, 3.25f, 0.325f},
        {0, 10, false, -1, 0, 0},
        {0, 10, false, 11, 10, 1},
        {0, 10, true, 2.5f, 2, 0.2f},
        {0, 10, true, 3.5f, 4, 0.4f},
        {0, 10, true, 2.6f, 3, 0.3f},
        {10, 0, false, 12, 10, 0},
        {10, 0, false, 4, 4, 0.6f},
        {5, 5, false, 7, 5, 0},
        {0.5f, 0.7f, true, 0.6f, 0.6f, 0.5f},
        {0, 1, false, nan, 0, 0},
        {-3, 3, true, -2.5f, -2, 1.f / 6.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << (c.whole ? " whole " : " ") << c.set);
        Engine eng;
        auto* s = eng.createObject("slider")->addComponent<Slider>();
        s->setMaxValue(c.max);
        s->setMinValue(c.min);
        s->setWholeNumbers(c.whole);
        // Set last, so that the value meets the limits and rounding of its case.
        s->setValue(c.set);
        EXPECT_FLOAT_EQ(s->value(), c.want);
        EXPECT_NEAR(s->normalizedValue(), c.wantNormalized, 1e-5);
    }
}

TEST(UiSlider, ChangeEventsAndLimitChanges) {
    Engine eng;
    auto* s = eng.createObject("slider")->addComponent<Slider>();
    s->setMaxValue(100);
    std::vector<float> seen;
    auto sub = s->onValueChanged.subscribe([&](float v) { seen.push_back(v); });
    s->setValue(80);
    s->setValue(80);
    // Moves the value to 90 without an entry in the record.
    s->setValueWithoutNotify(90);
    s->setMaxValue(50);  // the value follows the range
    // Half of the range 0 to 50 is 25; raising the minimum to 30 on the next line then pushes the
    // value up and raises the last event.
    s->setNormalizedValue(0.5f);
    s->setMinValue(30);
    EXPECT_EQ(seen, (std::vector<float>{80, 50, 25, 30}));
}

TEST(UiInputField, TextLimitsMaskAndEditEvents) {
    struct Case {
        const char* name;
        int limit;
        bool masked;
        const char* set;
        const char* wantText;
        const char* wantDisplay;
    };
    // A limit of 0 means no limit. Characters are counted, so two of the three two-byte letters
    // survive a limit of 2 as four whole bytes. Masking changes the displayed text alone; text()
    // still gives the real one.
    const Case cases[] = {
        {"plain", 0, false, "hello", "hello", "hello"},
        {"cut to the limit", 3, false, "hello", "hel", "hel"},
        {"limit counts characters, not bytes", 2, false, "\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\xA4\xC3\xB6",
         "\xC3\xA4\xC3\xB6"},
        {"masked shows one star per character", 0, true, "p\xC3\xA4ss", "p\xC3\xA4ss", "****"},
        {"masked and cut", 3, true, "secret", "sec", "***"},
        {"empty", 5, true, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine eng;
        auto* f = eng.createObject("field")->addComponent<InputField>();
        f->characterLimit = c.limit;
        f->masked = c.masked;
        f->setText(c.set);
        EXPECT_EQ(f->text(), c.wantText);
        EXPECT_EQ(f->displayText(), c.wantDisplay);
    }

    Engine eng;
    auto* f = eng.createObject("field")->addComponent<InputField>();
    f->characterLimit = 5;
    std::vector<std::string> changed, ended;
    auto s1 = f->onValueChanged.subscribe([&](const std::string& t) { changed.push_back(t); });
    auto s2 = f->onEndEdit.subscribe([&](const std::string& t) { ended.push_back(t); });
    // Typing focuses the field by itself, with no call to activate first.
    EXPECT_TRUE(f->typeText("abc"));
    EXPECT_TRUE(f->isFocused());
    // Returns true although "fg" is dropped, since part of the text was taken; a full field takes
    // nothing, returns false and raises no change event.
    EXPECT_TRUE(f->typeText("defg"));  // only "de" fits
    EXPECT_FALSE(f->typeText("x"));    // full
    f->deactivate();
    f->deactivate();  // one end per editing session
    f->interactable = false;
    // A field that is not interactable refuses both typing and focus, and neither attempt adds an
    // event.
    EXPECT_FALSE(f->typeText("z"));
    EXPECT_FALSE(f->activate());
    f->setText("code");  // code may still set the text
    EXPECT_EQ(changed, (std::vector<std::string>{"abc", "abcde", "code"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"abcde"}));

    struct CountCase {
        const char* text;
        size_t want;
    };
    // Characters of one to four bytes each count once. The literal before "1" is split because a
    // hex escape takes in every hex digit that follows, so "\xAC1" would be read as a single
    // escape.
    const CountCase counts[] = {{"", 0},
                                {"abc", 3},
                                {"\xC3\xA4", 1},
                                {"\xE2\x82\xAC"
                                 "1",
                                 2},
                                {"\xF0\x9F\x98\x80", 1}};
    for (const auto& c : counts) EXPECT_EQ(InputField::characterCount(c.text), c.want) << c.text;
}

TEST(UiInputField, DisablingEndsTheEdit) {
    Engine eng;
    auto* f = eng.createObject("field")->addComponent<InputField>();
    int ended = 0;
    auto sub = f->onEndEdit.subscribe([&](const std::string&) { ++ended; });
    // Typing opens the editing session that switching the object off must then close, with one end
    // event and the focus gone.
    f->typeText("a");
    f->gameObject().setActive(false);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(f->isFocused());
}

TEST(UiScrollRect, NormalisedPositionMovesTheContent) {
    Engine eng;
    eng.app().screenWidth = 800;
    eng.app().screenHeight = 600;
    auto* canvas = enginetest::canvasObject(eng, "Canvas");
    auto* scroll = uiObject(eng, "Scroll", &canvas->gameObject(),
                            {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}});
    auto* view = uiObject(eng, "Viewport", &scroll->gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}});
    // A list 300 high, hung from the top of the viewport.
    auto* content = uiObject(eng, "Content", &view->gameObject(), {{0, 1}, {1, 1}, {0.5f, 1}, {0, 300}});
    auto* sr = scroll->gameObject().addComponent<ScrollRect>();
    sr->viewport = view;
    sr->content = content;
    std::vector<Vector2> seen;
    auto sub = sr->onValueChanged.subscribe([&](Vector2 p) { seen.push_back(p); });

    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.f, 1e-5);  // showing the top
    struct Case {
        Vector2 set;
        float wantY, wantContentY;
    };
    // Position 0.5 gives y 100. Values outside 0..1 are clamped on the vertical axis: 2 acts as 1
    // and -1 as 0.
    const Case cases[] = {
        {{0, 0}, 0, 200}, {{0, 0.5f}, 0.5f, 100}, {{0, 1}, 1, 0}, {{0.3f, 2}, 1, 0}, {{0, -1}, 0, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set.x << ", " << c.set.y);
        sr->setNormalizedPosition(c.set);
        EXPECT_NEAR(sr->verticalNormalizedPosition(), c.wantY, 1e-5);
        EXPECT_NEAR(content->anchoredPosition.y, c.wantContentY, 1e-3);
    }
    // The list does not overflow sideways: that axis keeps the value last set.
    EXPECT_NEAR(sr->horizontalNormalizedPosition(), 0.f, 1e-5);
    // One event for each of the five calls; reading the position before them raised none.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_NEAR(seen[0].y, 0.f, 1e-5);
    // The event carries the horizontal value that was set, even though the content cannot move
    // that way.
    EXPECT_NEAR(seen[3].x, 0.3f, 1e-5);

    // A list that grows while scrolled to the top stays at the top; scrolled elsewhere it moves.
    sr->setVerticalNormalizedPosition(1);
    // At y 0 the position is 1 whatever the height. With 600 of content, 500 is hidden, so
    // position 0 below means y 500.
    content->sizeDelta.y = 600;
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.f, 1e-5);
    sr->setVerticalNormalizedPosition(0);
    EXPECT_NEAR(content->anchoredPosition.y, 500, 1e-3);
    // The content keeps its y of 500 while the hidden part grows to 1000, so the position becomes
    // 1 - 500 / 1000 = 0.5.
    content->sizeDelta.y = 1100;
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 0.5f, 1e-5);
}

TEST(UiCanvasGroup, AlphaMultipliesAndRaycastsStop) {
    Engine eng;
    auto* outer = eng.createObject("outer");
    auto* inner = eng.createObject("inner", outer);
    outer->addComponent<CanvasGroup>()->alpha = 0.5f;
    auto* g = inner->addComponent<CanvasGroup>();
    g->alpha = 0.5f;
    // The object's own group and the one above it multiply: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(CanvasGroup::effectiveAlpha(*inner), 0.25f);
    EXPECT_TRUE(CanvasGroup::allowsRaycasts(*inner));
    g->blocksRaycasts = false;
    EXPECT_FALSE(CanvasGroup::allowsRaycasts(*inner));
    // Blocking is switched off on the inner group, which has no effect on the object above it.
    EXPECT_TRUE(CanvasGroup::allowsRaycasts(*outer));
}
