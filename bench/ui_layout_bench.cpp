// Costs of the UI's layout beside drawing it: a HUD-sized tree (a scaled screen canvas with a safe
// area, a top bar of six resources, two side columns of buttons, a bottom row of menu buttons, a
// masked quest list of twenty rows and an event bar; 170 objects, 16 layout controllers) at
// 1280 x 720. Measured: the layout check of a frame in which nothing changed (counters: allocations
// and relayouts per frame, both 0), a full relayout after a resource's amount changed its width, and a
// whole frame (engine step and drawing on Mesa's software rasteriser) unchanged, with the round timer
// ticking (text the layout does not read: no relayout) and with a resource amount changing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/SafeArea.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "AllocationCount.h"

namespace {

using namespace engine;

// Creates an object with a RectTransform under parent and returns the transform, from which
// callers reach the object through gameObject(). The canvas passes a null parent because it is the
// root. The position defaults to zero; the quest list and the event bar are the two callers that
// pass one.
RectTransform* node(Engine& eng, const std::string& name, GameObject* parent, Vector2 anchorMin,
                    Vector2 anchorMax, Vector2 pivot, Vector2 size, Vector2 pos = {}) {
    auto* rt = eng.createObject(name, parent)->addComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    return rt;
}

RichText* label(Engine& eng, GameObject* parent, const std::string& text) {
    // Anchors from corner to corner with no extra size tie the label's rectangle to its parent's,
    // whatever the length of the text.
    auto* t = node(eng, "Label", parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0})
                  ->gameObject()
                  .addComponent<RichText>();
    t->text = text;
    t->fontSize = 22;
    t->alignment = RichText::Alignment::CENTER;
    return t;
}

GameObject* button(Engine& eng, GameObject* parent, const std::string& name, const std::string& text) {
    GameObject* b =
        &node(eng, name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {120, 56})->gameObject();
    b->addComponent<Image>()->color = {0.2f, 0.3f, 0.5f, 1};
    b->addComponent<Button>();
    // Repeats the rectangle's height of 56 as a preferred height, because the columns and the
    // quest list turn off forced expansion and fit themselves to preferred heights.
    b->addComponent<LayoutElement>()->preferredHeight = 56;
    label(eng, b, text);
    return b;
}

// Returns the concrete group type, so a caller can set its expansion flag in the same statement.
// The padding of 8 on each side counts in the size sums below, along with the spacing.
template <class Group>
Group* group(GameObject* obj, float spacing) {
    auto* g = obj->addComponent<Group>();
    g->spacing = spacing;
    g->padding = {8, 8, 8, 8};
    return g;
}

// Holds the tree and the means to draw it. The layout benchmarks need just the engine; if the
// context or the renderer cannot be made, renderer stays null and error carries the reason that
// Frame reports. timer and gold point at components owned by the tree, so they are valid as long
// as those objects live.
struct Hud {
    std::unique_ptr<render::GlContext> context;
    std::unique_ptr<render::Renderer> renderer;
    std::string error;
    Engine eng;
    RichText* timer = nullptr;
    RichText* gold = nullptr;
    int controllers = 0;

    Hud() {
        // The screen equals the scaler's reference resolution, so the width and height ratios are
        // both 1 and the 0.5 match between them changes nothing. The sizes below can be read as
        // pixels.
        eng.app().screenWidth = 1280;
        eng.app().screenHeight = 720;
        GameObject* canvas = &node(eng, "HUD", nullptr, {}, {}, {0.5f, 0.5f}, {})->gameObject();
        canvas->addComponent<Canvas>();
        auto* scaler = canvas->addComponent<CanvasScaler>();
        scaler->uiScaleMode = CanvasScaler::ScaleMode::SCALE_WITH_SCREEN_SIZE;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = 0.5f;
        GameObject* safe = &node(eng, "Safe", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {})->gameObject();
        safe->addComponent<SafeArea>();

        GameObject* top = &node(eng, "TopBar", safe, {0, 1}, {1, 1}, {0.5f, 1}, {0, 64})->gameObject();
        top->addComponent<Image>()->color = {0, 0, 0, 0.6f};
        group<HorizontalLayoutGroup>(top, 12);
        for (const char* res : {"Gold", "Iron", "Horse", "Science", "Crown", "Diamond"}) {
            GameObject* item = &node(eng, res, top, {}, {}, {0.5f, 0.5f}, {150, 48})->gameObject();
            group<HorizontalLayoutGroup>(item, 4)->childForceExpandWidth = false;
            auto* icon = node(eng, "Icon", item, {}, {}, {0.5f, 0.5f}, {40, 40});
            icon->gameObject().addComponent<Image>()->spriteName = res;
            auto* e = icon->gameObject().addComponent<LayoutElement>();
            e->preferredWidth = e->preferredHeight = 40;
            auto* value = node(eng, "Value", item, {}, {}, {0.5f, 0.5f}, {100, 40})
                              ->gameObject()
                              .addComponent<RichText>();
            value->text = "<color=green>+120</color>/ h";
            value->fontSize = 22;
            // The loop starts with Gold, so the first value made is the gold one; the other five
            // find the pointer already set.
            if (!gold) gold = value;
        }
        // The label sits one level below the object that the top bar arranges. That object has a
        // fixed size and no layout group of its own, so a new time leaves what the bar measures as
        // it was.
        timer = label(eng, &node(eng, "Round", top, {}, {}, {0.5f, 0.5f}, {160, 48})->gameObject(),
                      "Round 12  04:59");
        // Side 0 puts anchors and pivot at x = 0, the left edge, and side 1 at x = 1, the right
        // edge, so one body builds both columns.
        for (int side = 0; side < 2; ++side) {
            GameObject* column = &node(eng, side ? "RightColumn" : "LeftColumn", safe, {float(side), 0.5f},
                                       {float(side), 0.5f}, {float(side), 0.5f}, {140, 10})
                                      ->gameObject();
            group<VerticalLayoutGroup>(column, 8)->childForceExpandHeight = false;
            // The fitter replaces the placeholder height of 10. Six buttons of 56, five gaps of 8
            // and 8 of padding at both ends add up to 336 + 40 + 16 = 392.
            column->addComponent<ContentSizeFitter>()->verticalFit =
                ContentSizeFitter::FitMode::PREFERRED_SIZE;
            for (int i = 0; i < 6; ++i)
                button(eng, column, "Button" + std::to_string(i), "Menu " + std::to_string(i));
        }
        GameObject* bottom =
            &node(eng, "BottomRow", safe, {0.2f, 0}, {0.8f, 0}, {0.5f, 0}, {0, 72})->gameObject();
        group<HorizontalLayoutGroup>(bottom, 10);
        for (int i = 0; i < 6; ++i)
            button(eng, bottom, "Menu" + std::to_string(i), "Chat " + std::to_string(i));
        // Measured from the top right corner: 150 inwards clears the right column, which is 140
        // wide, and 80 down clears the top bar, which is 64 high.
        GameObject* quests =
            &node(eng, "Quests", safe, {1, 1}, {1, 1}, {1, 1}, {300, 300}, {-150, -80})->gameObject();
        quests->addComponent<Image>()->color = {0, 0, 0, 0.5f};
        auto* scroll = quests->addComponent<ScrollRect>();
        auto* view = node(eng, "Viewport", quests, {0, 0}, {1, 1}, {0.5f, 0.5f}, {});
        view->gameObject().addComponent<RectMask2D>();
        auto* content = node(eng, "Content", &view->gameObject(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 10});
        // Twenty rows of 56, nineteen gaps of 4 and 16 of padding come to 1120 + 76 + 16 = 1212,
        // about four times the 300 of the viewport, so most rows lie outside the mask.
        group<VerticalLayoutGroup>(&content->gameObject(), 4)->childForceExpandHeight = false;
        content->gameObject().addComponent<ContentSizeFitter>()->verticalFit =
            ContentSizeFitter::FitMode::PREFERRED_SIZE;
        for (int i = 0; i < 20; ++i)
            button(eng, &content->gameObject(), "Quest" + std::to_string(i), "Quest " + std::to_string(i));
        scroll->viewport = view;
        scroll->content = content;
        auto* events = node(eng, "EventBar", safe, {0.25f, 1}, {0.75f, 1}, {0.5f, 1}, {0, 40}, {0, -70});
        label(eng, &events->gameObject(), "<color=#FFE228>The harbour of Vell</color> was founded")
            ->overflowMode = RichText::OverflowMode::ELLIPSIS;
        for (const auto& c : canvas->getComponentsInChildren<LayoutController>()) (void)c, ++controllers;
        // Two frames settle the new tree before timing starts; otherwise the unchanged case would
        // begin with layout work still pending.
        eng.runFrames(2);

        // Each step runs if the one before it succeeded. The single draw at the end keeps the cost
        // of first use out of the timed frames.
        context = render::makeOffscreenContext(error);
        if (context) renderer = render::Renderer::create(render::Renderer::defaultFontFile(), error);
        if (renderer) renderer->render(eng);
    }
};

// Built on the first call and shared by the benchmarks here, so the text one of them leaves behind
// is the next one's starting point. It is never deleted, so no engine or GL teardown runs at exit.
Hud& hud() {
    static Hud* h = new Hud();
    return *h;
}

void LayoutUnchanged(benchmark::State& state) {
    Hud& h = hud();
    // Taken anew on every call, since the library may run this function several times with growing
    // iteration counts; the difference then covers this run alone.
    const int64_t rebuilds = LayoutRebuilder::rebuildCount();
    int64_t allocs = 0;
    for (auto _ : state) {
        allocs += bench::allocationsDuring([&] {
            LayoutRebuilder::updateLayouts();
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
    state.counters["relayouts/frame"] = static_cast<double>(LayoutRebuilder::rebuildCount() - rebuilds) / n;
    state.counters["controllers"] = h.controllers;
}
BENCHMARK(LayoutUnchanged)->Unit(benchmark::kMicrosecond);

void FullRelayout(benchmark::State& state) {
    Hud& h = hud();
    const int64_t rebuilds = LayoutRebuilder::rebuildCount();
    int tick = 0;
    for (auto _ : state) {
        // Even ticks write +120 and odd ticks +1200, so the text differs from one iteration to the
        // next, and the extra digit changes the width that the item's layout group has to fit.
        h.gold->text = tick++ % 2 ? "<color=green>+1200</color>/ h" : "<color=green>+120</color>/ h";
        LayoutRebuilder::updateLayouts();
    }
    state.counters["relayouts/frame"] = static_cast<double>(LayoutRebuilder::rebuildCount() - rebuilds) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(FullRelayout)->Unit(benchmark::kMicrosecond);

// A whole frame: the engine's step (both layout passes included) and drawing the UI.
enum class Change { NOTHING, TIMER, GOLD };

// One body serves the three cases, so their times differ by the text change alone. Without a
// renderer the run is skipped with the stored error before the loop starts.
void Frame(benchmark::State& state, Change change) {
    Hud& h = hud();
    if (!h.renderer) return state.SkipWithError(h.error.c_str());
    const int64_t rebuilds = LayoutRebuilder::rebuildCount();
    int64_t allocs = 0;
    int tick = 0;
    for (auto _ : state) {
        if (change == Change::TIMER) h.timer->text = tick++ % 2 ? "Round 12  04:58" : "Round 12  04:59";
        if (change == Change::GOLD)
            h.gold->text = tick++ % 2 ? "<color=green>+1200</color>/ h" : "<color=green>+120</color>/ h";
        // The text is assigned outside the counted section. The flag is true just for the
        // unchanged frame, the one case whose allocations are reported below.
        allocs += bench::allocationsDuring([&] {
            // A fixed step of a sixtieth of a second advances the engine equally in each
            // iteration, however long the drawing really takes.
            h.eng.step(1.f / 60.f);
            h.renderer->render(h.eng);
        }, change == Change::NOTHING);
    }
    const double n = static_cast<double>(state.iterations());
    if (change == Change::NOTHING) state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
    state.counters["relayouts/frame"] = static_cast<double>(LayoutRebuilder::rebuildCount() - rebuilds) / n;
}
BENCHMARK_CAPTURE(Frame, unchanged, Change::NOTHING)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, timer_ticking, Change::TIMER)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, gold_changing, Change::GOLD)->Unit(benchmark::kMicrosecond);

}  // namespace
