/*
 * Walks the active UI trees and reports controls and labels that a player could not see or use
 * properly. check orders the root canvases from bottom to top, and visit goes through each tree,
 * filling one Scan with controls, opaque images and labels, all numbered by a shared drawing
 * counter. The findings are then computed from the Scan alone, with the counter telling which of
 * two elements lies on top. run wraps check in a temporary change of screen size.
 */
#include "engine/ui/LayoutCheck.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TextLayout.h"

namespace engine {

namespace {

constexpr float SLACK = 0.5f;    // pixels of rounding an edge may be off by
constexpr float OPAQUE = 0.99f;  // alpha from which an image hides what lies under it

struct Element {
    const GameObject* obj;
    Rect rect;     // unclipped
    Rect visible;  // clipped by masks
    int order;     // drawing order: later lies on top
};

// Kept apart from Element because overlaps between texts are judged by the drawn lines, not by the
// label's whole rectangle, which may be mostly empty.
struct Label {
    const GameObject* obj;
    Rect rect;
    std::vector<Rect> lines;  // drawn line boxes, clipped
    bool fits;
    int order;
};

// One Scan is shared by all root canvases, so order values can be compared across canvases.
struct Scan {
    Rect screen;
    std::vector<Element> controls, opaque;
    std::vector<Label> labels;
    TextLayout text;
    int order = 0;
};

// Walks up from inner to the root; an object also holds itself.
bool holds(const GameObject* outer, const GameObject* inner) {
    for (const GameObject* o = inner; o; o = o->parent())
        if (o == outer) return true;
    return false;
}

bool inside(const Rect& r, const Rect& outer) {
    return r.xMin() >= outer.xMin() - SLACK && r.yMin() >= outer.yMin() - SLACK &&
           r.xMax() <= outer.xMax() + SLACK && r.yMax() <= outer.yMax() + SLACK;
}

// Both sides must exceed the slack, so neighbours that merely touch, or share a strip half a pixel
// wide, do not overlap. The intersection is written to out either way.
bool overlapArea(const Rect& a, const Rect& b, Rect& out) {
    out = Rect::intersection(a, b);
    return out.width > SLACK && out.height > SLACK;
}

// Records one object and then its children. alpha is the product of the canvas groups above it and
// is passed by value, so a group affects its own subtree but not its siblings.
void visit(const GameObject& obj, float alpha, bool world, Canvas& root, Scan& scan) {
    if (!obj.activeSelf() || obj.isDestroyed()) return;
    for (const auto& c : obj.components())
        if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) alpha *= g->alpha;
    // Taken before the children are visited, so a child gets a higher number than its parent, and
    // a later sibling a higher one than everything below an earlier sibling.
    const int order = scan.order++;
    const RectTransform* rt = obj.getComponent<RectTransform>();
    if (rt && alpha > 0.f) {
        const Rect r = rt->screenRect();
        const std::optional<Rect> clip = RectMask2D::clipOf(obj);
        const Rect visible = clip ? Rect::intersection(r, *clip) : r;
        // World-space UI counts where it lies wholly on screen; one that projects to no area (a banner
        // before its first placement, or seen edge on) can be neither seen nor tapped.
        const bool onScreenInWorld = r.width > 0.f && r.height > 0.f && inside(r, scan.screen);
        // An element that a mask hides completely is dropped; one that is partly masked stays,
        // with its clipped rectangle.
        const bool shown =
            !(clip && (visible.width <= 0.f || visible.height <= 0.f)) && (!world || onScreenInWorld);
        bool control = false;
        for (const auto& c : obj.components()) {
            if (c->isDestroyed() || !c->enabled()) continue;
            // A selectable that takes no taps (a health bar drawn with a slider) is a picture, not a control.
            if (auto* s = dynamic_cast<const Selectable*>(c.get()); s && s->interactable) control = true;
            if (dynamic_cast<const ScrollRect*>(c.get())) control = true;
            // The groups' alpha counts too: a fully opaque image in a group at 0.5 hides nothing.
            // The image is recorded ahead of the shown test, and its clipped rectangle decides
            // what it covers.
            if (auto* image = dynamic_cast<const Image*>(c.get()); image && image->color.a * alpha >= OPAQUE)
                scan.opaque.push_back({&obj, r, visible, order});
            auto* label = dynamic_cast<const RichText*>(c.get());
            if (!shown || !label || label->text.empty() || label->color.a * alpha <= 0.f) continue;
            // scan.text is reused for each label, so its fit and lines must be read before the
            // next layoutOnScreen call.
            scan.text.layoutOnScreen(*label, r, label->color, root.scaleFactor);
            Label l{&obj, r, {}, scan.text.fitsBox(), order};
            const bool overflows = label->overflowMode == RichText::OverflowMode::OVERFLOW;
            for (const TextLayout::Line& line : scan.text.lines()) {
                if (line.end == line.begin) continue;
                Rect box = scan.text.lineBox(line);
                // Text in the other overflow modes is counted only within its own rectangle;
                // overflowing text counts wherever it runs, up to the mask.
                if (!overflows) box = Rect::intersection(box, r);
                if (clip) box = Rect::intersection(box, *clip);
                if (box.width > 0.f && box.height > 0.f) l.lines.push_back(box);
            }
            // Recorded even if no line survives the clipping, since the fit is reported
            // independently of the lines.
            scan.labels.push_back(std::move(l));
        }
        // Done after the component loop, so an object with several control components gives one
        // entry and is not compared with itself.
        if (control && shown) scan.controls.push_back({&obj, r, visible, order});
    }
    for (int i = 0; i < obj.childCount(); ++i) visit(*obj.child(i), alpha, world, root, scan);
}

// An opaque image drawn after the lower element and before the upper one hides the lower one where it
// covers their overlap; the lower element's own images (its background, its icon) do not.
bool hiddenBetween(const Scan& scan, const GameObject* lower, int lowerOrder, int upperOrder,
                   const Rect& overlap) {
    // The overlap must lie within a single image; two images that each cover half of it do not
    // count. The strict comparisons leave out images on the two elements themselves, while a
    // popup's background drawn before its button does count.
    for (const Element& o : scan.opaque)
        if (o.order > lowerOrder && o.order < upperOrder && !holds(lower, o.obj) &&
            inside(overlap, o.visible))
            return true;
    return false;
}

std::string rectText(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0fx%.0f at (%.0f, %.0f)", r.width, r.height, r.x, r.y);
    return buf;
}

}  // namespace

std::string LayoutCheck::pathOf(const GameObject& obj) {
    std::string path = obj.name();
    for (const GameObject* p = obj.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

std::string LayoutCheck::Finding::describe() const {
    switch (kind) {
        case Kind::OFF_SCREEN:
            return "off screen: " + path + " " + rectText(rect);
        case Kind::TOO_SMALL:
            return "too small to tap: " + path + " " + rectText(rect);
        case Kind::OVERLAP:
            return "controls overlap: " + path + " and " + otherPath + " over " + rectText(otherRect);
        case Kind::TEXT_OUTSIDE:
            return "text does not fit: " + path + " " + rectText(rect);
        case Kind::TEXT_OVERLAP:
            return "texts overlap: " + path + " and " + otherPath + " over " + rectText(otherRect);
    }
    return {};
}

std::string LayoutCheck::describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += f.describe() + "\n";
    return out;
}

// The screen size is changed in the engine's own AppInfo, which check reads too, so the check uses
// the requested size.
std::vector<LayoutCheck::Finding> LayoutCheck::run(Engine& eng, int width, int height,
                                                   const Options& options) {
    AppInfo& app = eng.app();
    const int oldWidth = app.screenWidth, oldHeight = app.screenHeight;
    app.screenWidth = width;
    app.screenHeight = height;
    // Has to come after the new size is set and before check, which reads the rectangles as they
    // stand.
    LayoutRebuilder::updateLayouts();
    auto findings = check(eng, options);
    app.screenWidth = oldWidth;
    app.screenHeight = oldHeight;
    // Lays out again at the old size, otherwise the rectangles would stay as they were for the
    // tested one.
    LayoutRebuilder::updateLayouts();
    return findings;
}

std::vector<LayoutCheck::Finding> LayoutCheck::check(Engine& eng, const Options& options) {
    Scan scan;
    scan.screen = {0.f, 0.f, static_cast<float>(eng.app().screenWidth),
                   static_cast<float>(eng.app().screenHeight)};
    // Canvases in drawing order: the others below the overlays, then by sorting order, then enabling.
    std::vector<Canvas*> roots;
    // Nested canvases are left out because visit reaches them through their root's children;
    // starting from them as well would record their elements twice.
    for (Canvas* c : Canvas::enabledCanvases())
        if (c->isRootCanvas() && c->gameObject().activeInHierarchy()) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        const bool oa = a->renderMode == Canvas::RenderMode::SCREEN_SPACE_OVERLAY,
                   ob = b->renderMode == Canvas::RenderMode::SCREEN_SPACE_OVERLAY;
        // Overlays sort last whatever their sortingOrder: an overlay at 0 still lies above a
        // camera canvas at 10. The stable sort keeps canvases that tie in their listed order.
        if (oa != ob) return !oa;
        return a->sortingOrder < b->sortingOrder;
    });
    for (Canvas* c : roots) {
        // visit multiplies in only the groups from the canvas object downwards, so the alpha of
        // the groups above it is supplied here.
        const GameObject* above = c->gameObject().parent();
        const float alpha = above ? CanvasGroup::effectiveAlpha(*above) : 1.f;
        visit(c->gameObject(), alpha, c->renderMode == Canvas::RenderMode::WORLD_SPACE, *c, scan);
    }

    std::vector<Finding> out;
    for (const Element& e : scan.controls) {
        // The clipped part is tested, so a scroll row running past the screen under its mask is
        // not off screen. The finding still reports the full rectangle, and the size test below
        // uses it, so a half-scrolled button is not called too small.
        const Rect& shown = e.visible;
        if (!inside(shown, scan.screen)) out.push_back({Kind::OFF_SCREEN, pathOf(*e.obj), {}, e.rect, {}});
        if (e.rect.width < options.minTouchSize - 0.01f || e.rect.height < options.minTouchSize - 0.01f)
            out.push_back({Kind::TOO_SMALL, pathOf(*e.obj), {}, e.rect, {}});
    }
    // After sorting, the element at i lies below the one at j, which is the order hiddenBetween
    // expects.
    auto byOrder = [](const auto& a, const auto& b) { return a.order < b.order; };
    std::sort(scan.controls.begin(), scan.controls.end(), byOrder);
    for (size_t i = 0; i < scan.controls.size(); ++i)
        for (size_t j = i + 1; j < scan.controls.size(); ++j) {
            const Element &a = scan.controls[i], &b = scan.controls[j];
            Rect overlap;
            // A control inside another, such as a button in a scroll view, overlaps it by design.
            if (holds(a.obj, b.obj) || holds(b.obj, a.obj) || !overlapArea(a.visible, b.visible, overlap))
                continue;
            if (hiddenBetween(scan, a.obj, a.order, b.order, overlap)) continue;
            out.push_back({Kind::OVERLAP, pathOf(*a.obj), pathOf(*b.obj), a.rect, overlap});
        }
    std::sort(scan.labels.begin(), scan.labels.end(), byOrder);
    for (const Label& l : scan.labels)
        if (!l.fits) out.push_back({Kind::TEXT_OUTSIDE, pathOf(*l.obj), {}, l.rect, {}});
    for (size_t i = 0; i < scan.labels.size(); ++i)
        for (size_t j = i + 1; j < scan.labels.size(); ++j) {
            const Label &a = scan.labels[i], &b = scan.labels[j];
            // At most one finding for a pair of labels, from the first overlapping pair of lines
            // that is not hidden, however many lines collide.
            std::optional<Rect> found;
            for (const Rect& la : a.lines)
                for (const Rect& lb : b.lines) {
                    Rect overlap;
                    if (!found && overlapArea(la, lb, overlap) &&
                        !hiddenBetween(scan, a.obj, a.order, b.order, overlap))
                        found = overlap;
                }
            if (found) out.push_back({Kind::TEXT_OVERLAP, pathOf(*a.obj), pathOf(*b.obj), a.rect, *found});
        }
    return out;
}

}  // namespace engine
