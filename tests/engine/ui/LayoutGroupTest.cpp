/*
 * Lays out small trees, mostly on an 800 x 600 screen, and compares the resulting rectangles with
 * values worked out by hand. A test builds a Screen, adds panels and children, sets up their
 * layout components and runs a frame; results are read after that frame, since the layout happens
 * in it. screenRect gives pixels with y pointing up, while rect gives canvas units, and the two
 * differ in size once a CanvasScaler scales the canvas. Tests about repeated work read
 * LayoutRebuilder::rebuildCount before and after and use the difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RichText.h"
#include "engine/ui/SafeArea.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/VerticalLayoutGroup.h"

using namespace engine;
using enginetest::canvasObject;
using enginetest::Layout;
using enginetest::uiObject;

namespace {

// An 800 x 600 screen with one overlay canvas.
struct Screen {
    Engine eng;
    Canvas* canvas;
    // The size is set before the canvas is created. The centre of this screen, (400, 300), is the
    // point from which most expected numbers below are worked out.
    Screen() {
        eng.app().screenWidth = 800;
        eng.app().screenHeight = 600;
        canvas = canvasObject(eng, "Canvas");
    }
    GameObject& root() { return canvas->gameObject(); }
    // A null parent means the canvas itself. With anchors and pivot in the centre, a panel of
    // width w on the canvas starts at x 400 - w / 2, until a test moves the pivot.
    RectTransform* panel(const std::string& name, GameObject* parent, Vector2 size) {
        return uiObject(eng, name, parent ? parent : &root(),
                        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size});
    }
    // The size is only a starting value where a layout group controls its children; it counts
    // where that control is off or the child is left out of the layout.
    RectTransform* child(const std::string& name, RectTransform* parent, Vector2 size = {100, 100}) {
        return uiObject(eng, name, &parent->gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size});
    }
};

// The three values are written even when left out, so -1 goes into the fields too. In these tests
// it stands for no wish of the element's own.
LayoutElement* element(RectTransform* rt, float prefW, float prefH = -1.f, float flexW = -1.f) {
    auto* e = rt->gameObject().addComponent<LayoutElement>();
    e->preferredWidth = prefW;
    e->preferredHeight = prefH;
    e->flexibleWidth = flexW;
    return e;
}

// Allows a hundredth of a unit, since shares and scales in floats need not come out exact.
void expectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 0.01f);
    EXPECT_NEAR(got.y, want.y, 0.01f);
    EXPECT_NEAR(got.width, want.width, 0.01f);
    EXPECT_NEAR(got.height, want.height, 0.01f);
}

TEST(UiLayoutGroup, RowSharesSurplusByFlexibilityInsidePadding) {
    Screen s;
    RectTransform* row = s.panel("Row", nullptr, {300, 100});  // screen x 250..550, y 250..350
    auto* h = row->gameObject().addComponent<HorizontalLayoutGroup>();
    // Takes 20 off the width and 10 off the height: the children get 280 x 90, starting at (260,
    // 255).
    h->padding = {10, 10, 5, 5};
    h->spacing = 10;
    // Forced expansion would make A and C flexible as well, and they would take part of the
    // surplus that is to go to B.
    h->childForceExpandWidth = false;
    RectTransform* a = s.child("A", row);
    RectTransform* b = s.child("B", row);
    RectTransform* c = s.child("C", row);
    element(a, 50);
    element(b, 50, -1, 1);
    element(c, 50);
    s.eng.runFrames(1);
    // 280 inside the padding, 190 preferred: B takes the 110 left over.
    expectRect(a->screenRect(), {260, 255, 50, 90});
    // B starts after A and one gap, 260 + 50 + 10 = 320, and is 50 + 110 wide. C follows at 320 +
    // 160 + 10 = 490 and ends at 540, where the padding begins.
    expectRect(b->screenRect(), {320, 255, 160, 90});
    expectRect(c->screenRect(), {490, 255, 50, 90});
    // Axis 0 is the width, and the padding is counted in: 3 * 50 + 2 * 10 + 20 = 190.
    EXPECT_FLOAT_EQ(h->preferredSize(0), 190.f);
}

TEST(UiLayoutGroup, ChildAlignmentPlacesFixedSizeChildren) {
    struct Case {
        TextAnchor alignment;
        float wantX, wantY;  // of the first child's bottom left corner
    };
    // The two children take 120 of 300, so 180 is spare: the first starts at 250, at 250 + 90 or
    // at 250 + 180. Vertically 60 is spare, which gives 310 at the top, 280 in the middle and 250
    // at the bottom.
    const Case cases[] = {
        {TextAnchor::UPPER_LEFT, 250, 310},
        {TextAnchor::UPPER_CENTER, 340, 310},
        {TextAnchor::MIDDLE_RIGHT, 430, 280},
        {TextAnchor::LOWER_LEFT, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        Screen s;
        RectTransform* row = s.panel("Row", nullptr, {300, 100});
        auto* h = row->gameObject().addComponent<HorizontalLayoutGroup>();
        // With control and expansion off, the children keep their 60 x 40 and leave room for the
        // alignment to act on. Children stretched over the whole row would look the same under
        // each alignment.
        h->childControlWidth = h->childControlHeight = false;
        h->childForceExpandWidth = h->childForceExpandHeight = false;
        h->childAlignment = c.alignment;
        RectTransform* first = s.child("A", row, {60, 40});
        s.child("B", row, {60, 40});
        s.eng.runFrames(1);
        expectRect(first->screenRect(), {c.wantX, c.wantY, 60, 40});
    }
}

// The minimum widths add up to 100 and the preferred ones to 200, while the row has 150. That is
// halfway, so each child gets the width halfway between 50 and 100, which is 75.
TEST(UiLayoutGroup, ShortSpaceSitsBetweenMinAndPreferred) {
    Screen s;
    RectTransform* row = s.panel("Row", nullptr, {150, 50});
    auto* h = row->gameObject().addComponent<HorizontalLayoutGroup>();
    h->childForceExpandWidth = false;
    for (const char* name : {"A", "B"}) {
        auto* e = element(s.child(name, row), 100);
        e->minWidth = 50;
    }
    s.eng.runFrames(1);
    EXPECT_NEAR(row->gameObject().child(0)->getComponent<RectTransform>()->rect().width, 75.f, 0.01f);
    // The row starts at 400 - 75 = 325, so B must start at 400, directly behind A.
    EXPECT_NEAR(row->gameObject().child(1)->getComponent<RectTransform>()->screenRect().x, 325.f + 75.f,
                0.01f);
}

TEST(UiLayoutGroup, ColumnOfTextsFitsItsContentAndSkipsIgnoredAndInactive) {
    Screen s;
    // The fitter replaces the height of 10. The width of 200 is not fitted, so it stays and is the
    // width at which the texts wrap.
    RectTransform* column = s.panel("Column", nullptr, {200, 10});
    column->pivot = {0.5f, 1.f};  // grows downwards from the middle of the screen
    auto* v = column->gameObject().addComponent<VerticalLayoutGroup>();
    v->spacing = 4;
    v->childForceExpandHeight = false;
    column->gameObject().addComponent<ContentSizeFitter>()->verticalFit =
        ContentSizeFitter::FitMode::PREFERRED_SIZE;
    std::vector<RichText*> texts;
    for (const char* line :
         {"Gold 120", "Iron 45 and a longer line that wraps in two hundred units", "Horse 3"}) {
        auto* t = s.child(line, column)->gameObject().addComponent<RichText>();
        t->text = line;
        t->fontSize = 20;
        texts.push_back(t);
    }
    // If it were counted, the column would be taller by its height and one more gap. The same goes
    // for the hidden child, whose 300 would stand out clearly.
    RectTransform* ignored = s.child("Ignored", column, {30, 30});
    ignored->gameObject().addComponent<LayoutElement>()->ignoreLayout = true;
    RectTransform* hidden = s.child("Hidden", column, {30, 300});
    hidden->gameObject().setActive(false);
    s.eng.runFrames(1);

    // Three texts have two gaps of 4 between them.
    float want = 2 * 4;
    for (RichText* t : texts) want += TextLayout::measureHeight(t->text, 20, 200);
    EXPECT_NEAR(column->rect().height, want, 0.01f);
    // Makes sure that the second text really wraps at 200; otherwise the sum above would say
    // nothing about wrapped lines.
    EXPECT_GT(TextLayout::measureHeight(texts[1]->text, 20, 200),
              TextLayout::measureHeight(texts[0]->text, 20, 200));
    // The second text starts below the first and the spacing.
    const Rect first = texts[0]->rectTransform()->screenRect(),
               second = texts[1]->rectTransform()->screenRect();
    // With y pointing up, the first text's bottom edge minus the second's top edge is the gap.
    EXPECT_NEAR(first.yMin() - second.yMax(), 4.f, 0.01f);
    EXPECT_NEAR(first.width, 200.f, 0.01f);
    // Where its own anchors put it: in the middle of the column, at its own size.
    EXPECT_NEAR(ignored->screenRect().center().y, column->screenRect().center().y, 0.01f);
    EXPECT_NEAR(ignored->screenRect().width, 30.f, 0.01f);

    // A longer text grows the column on the next frame, and once.
    const int64_t before = LayoutRebuilder::rebuildCount();
    texts[0]->text += " with more words that wrap onto a second line";
    s.eng.runFrames(3);
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), before + 1);
    EXPECT_GT(column->rect().height, want + 1.f);
}

TEST(UiLayoutGroup, GridFillsRowsFromItsStartCorner) {
    struct Case {
        GridLayoutGroup::Corner corner;
        int index;
        Rect want;  // local to the grid's top left, y down: x, y, w, h
    };
    // Cells step by 60 across and 45 along the rows. From the upper left, cell 4 opens the third
    // row at (0, 2 * 45). From the lower right, cell 0 sits at (60, 90), and cell 3 is one step
    // left and one step up from it, at (0, 45).
    const Case cases[] = {
        {GridLayoutGroup::Corner::UPPER_LEFT, 0, {0, 0, 50, 40}},
        {GridLayoutGroup::Corner::UPPER_LEFT, 4, {0, 90, 50, 40}},
        {GridLayoutGroup::Corner::LOWER_RIGHT, 0, {60, 90, 50, 40}},
        {GridLayoutGroup::Corner::LOWER_RIGHT, 3, {0, 45, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.corner) << " #" << c.index);
        Screen s;
        RectTransform* grid = s.panel("Grid", nullptr, {10, 10});
        grid->pivot = {0, 1};  // top left at the middle of the screen
        auto* g = grid->gameObject().addComponent<GridLayoutGroup>();
        g->cellSize = {50, 40};
        g->spacing = {10, 5};
        g->constraint = GridLayoutGroup::Constraint::FIXED_COLUMN_COUNT;
        g->constraintCount = 2;
        g->startCorner = c.corner;
        auto* fit = grid->gameObject().addComponent<ContentSizeFitter>();
        fit->horizontalFit = fit->verticalFit = ContentSizeFitter::FitMode::PREFERRED_SIZE;
        std::vector<RectTransform*> cells;
        // Five cells in two columns leave the third row half full, but it still adds a whole row
        // to the height.
        for (int i = 0; i < 5; ++i) cells.push_back(s.child("Cell" + std::to_string(i), grid));
        s.eng.runFrames(1);
        // The width is 2 * 50 + 10 = 110 and the height 3 * 40 + 2 * 5 = 130. The grid grows down
        // from y 300, so its lower edge is at 170.
        expectRect(grid->screenRect(), {400, 300 - 130, 110, 130});
        const Rect r = cells[static_cast<size_t>(c.index)]->screenRect();
        // Turns the table's y-down values into screen values. Cell 4 has its top 90 below y 300
        // and is 40 high, so its lower edge is at 300 - 90 - 40 = 170.
        expectRect(r, {400 + c.want.x, 300 - c.want.y - c.want.height, c.want.width, c.want.height});
    }
}

TEST(UiAspectRatioFitter, KeepsTheRatioEachWay) {
    struct Case {
        AspectRatioFitter::AspectMode mode;
        Vector2 want;
    };
    // With a ratio of 2, the picture's width gives 200 / 2 = 100 and its height gives 80 * 2 =
    // 160. Fitting is limited by the parent's height of 100, hence 200 x 100. Enveloping has to
    // cover the parent's width of 400, hence 400 x 200, taller than the parent.
    const Case cases[] = {
        {AspectRatioFitter::AspectMode::WIDTH_CONTROLS_HEIGHT, {200, 100}},
        {AspectRatioFitter::AspectMode::HEIGHT_CONTROLS_WIDTH, {160, 80}},
        {AspectRatioFitter::AspectMode::FIT_IN_PARENT, {200, 100}},
        {AspectRatioFitter::AspectMode::ENVELOPE_PARENT, {400, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Screen s;
        RectTransform* parent = s.panel("Parent", nullptr, {400, 100});
        RectTransform* picture = s.child("Picture", parent, {200, 80});
        auto* f = picture->gameObject().addComponent<AspectRatioFitter>();
        f->aspectMode = c.mode;
        f->aspectRatio = 2;
        s.eng.runFrames(1);
        EXPECT_NEAR(picture->rect().width, c.want.x, 0.01f);
        EXPECT_NEAR(picture->rect().height, c.want.y, 0.01f);
        // A new size must not shift the picture: it stays centred on the parent in each mode.
        EXPECT_NEAR(picture->screenRect().center().x, 400.f, 0.01f);
    }
}

TEST(UiCanvasScaler, OneLayoutServesEveryScreenWithinTheSafeArea) {
    struct Case {
        int w, h;
        AppInfo::Insets insets;
        float wantScale;
    };
    // On 1600 x 900 both ratios to the reference are 1.25. On 2400 x 1080 they are 1.875 and 1.5,
    // and a match of 0.5 takes their geometric mean, about 1.677. The insets leave the scale as it
    // is.
    const Case cases[] = {
        {1280, 720, {}, 1.f},
        {1600, 900, {}, 1.25f},
        {2400, 1080, {}, std::sqrt(1.875f * 1.5f)},
        {2400, 1080, {80, 60, 30, 20}, std::sqrt(1.875f * 1.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " left inset " << c.insets.left);
        Screen s;
        // Replaces the 800 x 600 from Screen before a frame has run, so the first layout already
        // uses the case's size.
        s.eng.app().screenWidth = c.w;
        s.eng.app().screenHeight = c.h;
        s.eng.app().safeAreaInsets = c.insets;
        auto* scaler = s.root().addComponent<CanvasScaler>();
        scaler->uiScaleMode = CanvasScaler::ScaleMode::SCALE_WITH_SCREEN_SIZE;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = 0.5f;
        // Stretched without a margin, this would fill the canvas; SafeArea pulls it in by the
        // insets.
        RectTransform* safe = uiObject(s.eng, "Safe", &s.root(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}});
        safe->gameObject().addComponent<SafeArea>();
        // A 100-unit button in the top left corner.
        RectTransform* button =
            uiObject(s.eng, "Button", &safe->gameObject(), {{0, 1}, {0, 1}, {0, 1}, {100, 100}});
        s.eng.runFrames(1);
        EXPECT_NEAR(s.canvas->scaleFactor, c.wantScale, 1e-4f);
        const Rect r = button->screenRect();
        EXPECT_NEAR(r.width, 100.f * c.wantScale, 0.01f);
        // Insets are screen pixels, so they are compared unscaled: an inset of 30 stays 30, while
        // the button's 100 units grow with the canvas scale.
        EXPECT_NEAR(r.x, c.insets.left, 0.01f);
        EXPECT_NEAR(r.yMax(), static_cast<float>(c.h) - c.insets.top, 0.01f);
    }
}

TEST(UiLayoutRebuilder, LaysOutOncePerChangeNotPerFrame) {
    Screen s;
    auto* scaler = s.root().addComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::SCALE_WITH_SCREEN_SIZE;
    scaler->referenceResolution = {800, 600};
    RectTransform* row = s.panel("Row", nullptr, {300, 100});
    row->gameObject().addComponent<HorizontalLayoutGroup>();
    RectTransform* a = s.child("A", row);
    s.child("B", row);
    // The first layout falls into this frame, before the counting starts.
    s.eng.runFrames(1);
    const auto rebuildsOver = [&](int frames) {
        const int64_t before = LayoutRebuilder::rebuildCount();
        s.eng.runFrames(frames);
        return LayoutRebuilder::rebuildCount() - before;
    };
    EXPECT_EQ(rebuildsOver(10), 0);
    EXPECT_NEAR(a->rect().width, 150.f, 0.01f);

    struct Change {
        const char* what;
        std::function<void()> apply;
        float wantWidth;  // of A afterwards, in canvas units
    };
    // Declared ahead of the table because the first change sets it and the second uses it, both
    // through a reference capture.
    RectTransform* c = nullptr;
    // The changes build on one another, so their order matters: 300 / 3 = 100 with C, then 300 / 2
    // = 150 without it. The wider screen doubles the canvas scale, and A keeps its 250 canvas
    // units.
    const Change changes[] = {
        {"a third child", [&] { c = s.child("C", row); }, 100.f},
        {"the child hidden", [&] { c->gameObject().setActive(false); }, 150.f},
        // Preferred 200 of 300, and half of the 100 left over: expanding makes both flexible.
        {"its preferred width", [&] { element(a, 200, -1, 0); }, 250.f},
        {"the screen", [&] { s.eng.app().screenWidth = 1600; }, 250.f},
    };
    for (const Change& ch : changes) {
        SCOPED_TRACE(ch.what);
        ch.apply();
        // A count of 0 would mean that the change went unnoticed, and 5 that the layout ran in
        // each frame.
        EXPECT_EQ(rebuildsOver(5), 1);
        EXPECT_NEAR(a->rect().width, ch.wantWidth, 0.01f);
    }
    EXPECT_NEAR(s.canvas->scaleFactor, 2.f, 1e-4f);  // the width matched: 1600 / 800
}

}  // namespace
