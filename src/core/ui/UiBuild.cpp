/*
 * Lays out menus, pop-ups, list rows, tiles and toasts by giving game objects anchors, layout
 * groups, backings and text styles. menuFrame and popUpFrame take the children a screen has
 * already built, run finishLook over them, and move them under a title bar into a column, where
 * arrange picks a layout for each from the components it carries. An element must therefore have
 * its components and children before it is framed. The frames, tile, grid and listRow add layout
 * groups without looking for existing ones, so each is meant to run once per object.
 */
#include "core/ui/UiBuild.h"

#include <stdexcept>
#include <vector>

#include "core/net/MyTaskManager.h"
#include "core/ui/InputFieldText.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/WorldBanner.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace UiBuild {

// A missing template is reported instead of thrown, so the caller can skip what it wanted to
// build; user names the caller in the report, as in "Shop: no template named Row".
bool hasTemplate(engine::Engine& e, const std::string& name, const std::string& user) {
    if (e.templates().has(name)) return true;
    MyTaskManager::reportException(std::runtime_error(user + ": no template named " + name));
    return false;
}

// The RectTransform is added at once because place and fill do nothing on an object without one.
engine::GameObject* object(engine::GameObject& parent, const std::string& name, bool active) {
    engine::GameObject* o = parent.engine().createObject(name, &parent);
    o->addComponent<engine::RectTransform>();
    o->setActive(active);
    return o;
}

engine::Image* image(engine::GameObject& parent, const std::string& name) {
    return object(parent, name)->addComponent<engine::Image>();
}

// Anchors and pivot share one point, so `at` names both the spot on the parent and the object's
// own point laid on it. With at (1, 1) and offset (-2, -2) the object's top right corner sits 2
// units inside the parent's.
void place(engine::GameObject& o, engine::Vector2 at, engine::Vector2 offset, engine::Vector2 size) {
    auto* r = o.getComponent<engine::RectTransform>();
    if (!r) return;
    r->anchorMin = r->anchorMax = r->pivot = at;
    r->anchoredPosition = offset;
    r->sizeDelta = size;
}

// Turns four insets into a size and a centre offset relative to the stretched anchors. With left
// 10 and right 30 the width is the parent's minus 40 and the centre moves by -10, which leaves
// exactly 10 on the left and 30 on the right.
void fill(engine::GameObject& o, float left, float bottom, float right, float top) {
    auto* r = o.getComponent<engine::RectTransform>();
    if (!r) return;
    r->anchorMin = {0.f, 0.f};
    r->anchorMax = {1.f, 1.f};
    r->pivot = {0.5f, 0.5f};
    r->sizeDelta = {-(left + right), -(bottom + top)};
    r->anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

void styleText(SmartText* label, float fontSize, engine::RichText::Alignment alignment, engine::Color color) {
    engine::RichText* l = label ? label->label() : nullptr;
    if (!l) return;
    l->fontSize = fontSize;
    l->alignment = alignment;
    l->color = color;
    // The label must not catch touches itself, or it would take them from the control it lies on.
    l->raycastTarget = false;
}

void styleButton(SmartButton* button, const std::string& sprite) {
    if (engine::Image* i = button ? button->image() : nullptr) i->spriteName = sprite;
}

// An Image already on the object is recoloured rather than joined by a second one, so a backing
// can be set again later.
void backing(engine::GameObject& o, engine::Color color) {
    auto* i = o.getComponent<engine::Image>();
    if (!i) i = o.addComponent<engine::Image>();
    i->color = color;
}

void placeAll(engine::GameObject& root, std::initializer_list<Placement> table) {
    for (const Placement& p : table) {
        engine::GameObject* o = root.find(p.path);
        if (!o) {
            // A wrong path costs only its own entry: it is reported and the rest of the table is
            // still placed.
            MyTaskManager::reportException(
                std::runtime_error("layout of " + root.name() + ": no object at " + p.path));
            continue;
        }
        // In a FILL entry the offset holds insets, x for left and right, y for bottom and top, and
        // the size is not read. An offset of (8, 4) leaves 8 units at each side and 4 above and
        // below.
        if (p.at.x == FILL.x && p.at.y == FILL.y) {
            fill(*o, p.offset.x, p.offset.y, p.offset.x, p.offset.y);
        } else {
            place(*o, p.at, p.offset, p.size);
        }
    }
}

void finishLook(engine::GameObject& root) {
    constexpr float ENGINE_DEFAULT_FONT_SIZE = 36.f;  // what a label has that no screen sized
    // The exact default size is the sign that nobody styled the label, so one set to 36 on purpose
    // is restyled too. Labels of another size keep their size, colour and touch setting.
    if (auto* t = root.getComponent<engine::RichText>(); t && t->fontSize == ENGINE_DEFAULT_FONT_SIZE) {
        t->fontSize = look::FONT;
        t->color = look::TEXT;
        t->raycastTarget = false;
    }
    // The sprite name comes from the object's name, so a button called Close gets
    // "ui/button_Close". Renaming a button object changes its picture unless a sprite was set
    // before this runs.
    if (auto* b = root.getComponent<SmartButton>(); b && b->image() && b->image()->spriteName.empty())
        b->image()->spriteName = "ui/button_" + root.name();
    for (engine::GameObject* child : root.children()) finishLook(*child);
}

namespace {

bool isControl(const engine::GameObject& o) {
    return o.getComponent<engine::Selectable>() != nullptr;
}

// The name alone is not enough: a plain label or picture called Close is treated as ordinary
// content.
bool isCloseButton(const engine::GameObject& o) {
    return (o.name() == "Close" || o.name() == "CloseButton") && isControl(o);
}

// Reuses the element already present, so several helpers can each set their own fields on the same
// object.
engine::LayoutElement& layoutElement(engine::GameObject& o) {
    auto* e = o.getComponent<engine::LayoutElement>();
    return e ? *e : *o.addComponent<engine::LayoutElement>();
}

// Anchored across the top of its parent, as tall as a fitter or layout makes it.
void topStretch(engine::GameObject& o, float height) {
    auto* r = o.getComponent<engine::RectTransform>();
    if (!r) return;
    r->anchorMin = {0.f, 1.f};
    r->anchorMax = {1.f, 1.f};
    r->pivot = {0.5f, 1.f};
    r->anchoredPosition = {0.f, 0.f};
    r->sizeDelta = {0.f, height};
}

// With controlHeight the group sets each child's height from its layout values; without it
// children keep the height they have. Forced expansion stays off, so spare height goes to children
// that ask for it through flexibleHeight.
void column(engine::GameObject& o, bool controlHeight, float padding) {
    auto* g = o.addComponent<engine::VerticalLayoutGroup>();
    g->padding = {padding, padding, padding, padding};
    g->spacing = look::GAP;
    g->childControlWidth = true;
    g->childControlHeight = controlHeight;
    g->childForceExpandWidth = true;
    g->childForceExpandHeight = false;
}

// A label on one line filling the control it names.
void controlLabel(engine::RichText& t, engine::GameObject& o) {
    fill(o, look::GAP, 0.f, look::GAP, 0.f);
    t.alignment = engine::RichText::Alignment::CENTER;
    t.wordWrapping = false;
    t.overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
}

void arrange(engine::GameObject& o);

// The label an input field shows its text on, filling it inside the padding, and what keeps it filled.
void fieldText(engine::InputField& field) {
    engine::GameObject& o = field.gameObject();
    // An InputFieldText marks a field that is already set up; going on would build a second label
    // over the first.
    if (o.getComponent<InputFieldText>()) return;
    SmartText* text = SmartText::build(o, "Text", "");
    setPlainText(text, "");
    fill(text->gameObject(), look::GAP, 0.f, look::GAP, 0.f);
    styleText(text, look::FONT, engine::RichText::Alignment::LEFT);
    text->label()->wordWrapping = false;
    text->label()->overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
    auto* shown = o.addComponent<InputFieldText>();
    shown->field = &field;
    shown->label = text->label();
    shown->textColor = look::TEXT;
    shown->placeholderColor = look::DIM_TEXT;
    // Run once by hand, after its four fields are set, so that the label need not wait for the
    // next frame's update.
    shown->update(0.f);
}

// A control's own children: its label fills it, a badge or marker sits small in its top right corner.
void arrangeControl(engine::GameObject& o) {
    for (engine::GameObject* child : o.children()) {
        // Nested controls and scroll views match neither branch and keep the place their builder
        // gave them.
        if (auto* t = child->getComponent<engine::RichText>()) {
            controlLabel(*t, *child);
        } else if (!isControl(*child) && !child->getComponent<engine::ScrollRect>()) {
            place(*child, anchor::TOP_RIGHT, {-2.f, -2.f}, {16.f, 16.f});
        }
    }
}

// A list's viewport masks its rows; its rows, put there at run time, keep their own height.
void arrangeScrollView(engine::GameObject& o, engine::ScrollRect& scroll) {
    if (!o.getComponent<engine::RectMask2D>()) o.addComponent<engine::RectMask2D>();
    // The view asks for at least three rows and takes a share of the height left over in the
    // menu's column.
    engine::LayoutElement& e = layoutElement(o);
    e.minHeight = 3.f * look::ROW;
    e.flexibleHeight = 1.f;
    // A view whose content was not assigned takes its first child as content. With no child
    // either, it stays masked and sized but nothing in it is laid out.
    if (!scroll.content && o.childCount() > 0) scroll.content = o.child(0)->getComponent<engine::RectTransform>();
    engine::RectTransform* content = scroll.content.get();
    if (!content) return;
    engine::GameObject& c = content->gameObject();
    if (scroll.horizontal && !scroll.vertical) {
        // A view scrolled sideways (a tree, a strip) holds content its owner sizes: it starts at the
        // view's top left corner.
        place(c, anchor::TOP_LEFT, {0.f, 0.f}, content->sizeDelta);
        return;
    }
    // The present height is only a starting value where the fitter below sets it from the rows. A
    // layout group or fitter already on the content is kept as its builder set it.
    topStretch(c, content->sizeDelta.y);
    if (!c.getComponent<engine::LayoutGroup>()) column(c, false, 0.f);
    if (!c.getComponent<engine::ContentSizeFitter>())
        c.addComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::FitMode::PREFERRED_SIZE;
}

// One entry of a menu's column and what lies under it.
void arrange(engine::GameObject& o) {
    // The first matching kind decides and the rest is skipped, so the order of the tests matters.
    // The scroll view comes first, so its contents are laid out as a list, and the input field
    // comes before the general control, so that it gets a backing and a text label.
    if (auto* scroll = o.getComponent<engine::ScrollRect>()) {
        arrangeScrollView(o, *scroll);
        return;
    }
    if (auto* t = o.getComponent<engine::RichText>()) {
        t->wordWrapping = true;
        // A label that is itself a control goes back to one line, undoing the wrapping set just
        // above.
        if (isControl(o)) controlLabel(*t, o);
        return;
    }
    if (auto* field = o.getComponent<engine::InputField>()) {
        layoutElement(o).minHeight = look::ROW;
        backing(o, look::FIELD);
        fieldText(*field);
        return;
    }
    if (isControl(o)) {
        layoutElement(o).minHeight = look::ROW;
        arrangeControl(o);
        return;
    }
    // An object that brings its own layout group was arranged by its builder, so neither it nor
    // its children are touched.
    if (o.getComponent<engine::LayoutGroup>()) return;
    if (o.childCount() == 0) {
        if (o.getComponent<engine::Image>()) {
            layoutElement(o).minHeight = look::ROW;
        } else {
            // A list the menu fills at run time: its rows keep their own height, it takes theirs.
            column(o, false, 0.f);
        }
        return;
    }
    // Children that are all controls go side by side in one row, while a single label or picture
    // among them turns the group into a column. There is at least one child here, so true cannot
    // come from an empty list.
    bool allControls = true;
    for (engine::GameObject* child : o.children()) allControls = allControls && isControl(*child);
    if (allControls) {
        auto* row = o.addComponent<engine::HorizontalLayoutGroup>();
        row->spacing = look::GAP;
        row->childForceExpandWidth = true;
        row->childForceExpandHeight = true;
        layoutElement(o).minHeight = look::ROW;
        for (engine::GameObject* child : o.children()) arrangeControl(*child);
        return;
    }
    // The group's height follows from its children here, so each child is arranged in turn and may
    // itself be a row, a list or another column.
    column(o, true, 0.f);
    for (engine::GameObject* child : o.children()) arrange(*child);
}

// A label on one line in its share of a row.
void rowLabel(engine::GameObject& o, engine::RichText& t) {
    t.wordWrapping = false;
    t.overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
    // Only TOP_LEFT is replaced; an alignment the screen chose otherwise stays.
    if (t.alignment == engine::RichText::Alignment::TOP_LEFT) t.alignment = engine::RichText::Alignment::LEFT;
    engine::LayoutElement& e = layoutElement(o);
    // With no width of their own and equal flexible shares, labels split what the fixed cells
    // leave: 300 spare units among three labels give 100 each, however long the texts are.
    e.minWidth = 0.f;
    e.preferredWidth = 0.f;  // the text's own width does not widen its share
    e.flexibleWidth = 1.f;
}

// Sorts a row's child into one of three cells: a label shares the spare width, a picture, control
// or empty holder gets a fixed width, and a group of other things becomes a small column that
// shares the spare width as well.
void rowCell(engine::GameObject& o) {
    if (auto* t = o.getComponent<engine::RichText>()) {
        rowLabel(o, *t);
        return;
    }
    engine::LayoutElement& e = layoutElement(o);
    if (o.getComponent<engine::Image>() || isControl(o) || o.childCount() == 0) {
        // An empty holder with neither picture nor control gets width 0, so it leaves no gap as
        // wide as an icon in the row.
        const float side = o.childCount() == 0 && !o.getComponent<engine::Image>() && !isControl(o)
                               ? 0.f
                               : look::ROW - look::GAP;  // a finger's size inside the row's padding
        e.minWidth = e.preferredWidth = side;
        e.flexibleWidth = 0.f;
        if (isControl(o)) arrangeControl(o);
        for (engine::GameObject* child : o.children()) fill(*child);
        return;
    }
    e.minWidth = e.preferredWidth = 0.f;
    e.flexibleWidth = 1.f;
    column(o, true, 0.f);
    // column leaves this off; here it is turned on so that the stacked lines spread over the row's
    // height. The lookup needs no null test because column has just added the group.
    o.getComponent<engine::VerticalLayoutGroup>()->childForceExpandHeight = true;
    for (engine::GameObject* child : o.children())
        if (auto* t = child->getComponent<engine::RichText>()) rowLabel(*child, *t);
}

void tileLabel(engine::GameObject& o, engine::RichText& t) {
    t.wordWrapping = false;
    t.overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
    t.alignment = engine::RichText::Alignment::CENTER;
    t.fontSize = look::SMALL_FONT;
    engine::LayoutElement& e = layoutElement(o);
    // The fixed height with no flexible share leaves the tile's spare height to its picture, and
    // the zero width below makes a long name end in an ellipsis instead of widening the tile.
    e.minHeight = e.preferredHeight = look::SMALL_FONT + look::GAP;
    e.minWidth = e.preferredWidth = 0.f;
    e.flexibleHeight = 0.f;
}

}  // namespace

void tile(engine::GameObject& t) {
    finishLook(t);
    engine::GameObject* cell = &t;
    // A tile that merely wraps one child is laid out on that child, which is first spread over the
    // whole tile. A tile that is itself a label is left out of this.
    if (t.childCount() == 1 && !t.getComponent<engine::RichText>()) {
        cell = t.child(0);
        fill(*cell);
    }
    // White counts as a colour nobody chose, so a backing with any other colour is kept.
    if (auto* i = cell->getComponent<engine::Image>(); i && i->color == engine::Color::white) i->color = look::ROW_BACKING;
    column(*cell, true, look::GAP * 0.5f);
    // Replaces the wider gap that column has just set, so it has to come after that call.
    cell->getComponent<engine::VerticalLayoutGroup>()->spacing = 2.f;
    for (engine::GameObject* child : cell->children()) {
        if (auto* label = child->getComponent<engine::RichText>()) {
            tileLabel(*child, *label);
            continue;
        }
        engine::LayoutElement& e = layoutElement(*child);
        if (isControl(*child)) {
            e.minHeight = look::SMALL_BUTTON;
            arrangeControl(*child);
            continue;
        }
        // What is neither label nor control shares the height left by the names and buttons; two
        // such children get half each.
        e.minHeight = 0.f;
        e.flexibleHeight = 1.f;
        // An empty holder gets a row layout now, so that whatever is put into it later lines up
        // side by side.
        if (child->childCount() == 0 && !child->getComponent<engine::Image>()) {
            auto* holder = child->addComponent<engine::HorizontalLayoutGroup>();
            holder->spacing = look::GAP * 0.5f;
            continue;
        }
        // The children of a picture are layers over it: each covers the whole picture, and a label
        // among them writes in the bottom right corner.
        for (engine::GameObject* layer : child->children()) {
            fill(*layer);
            if (auto* label = layer->getComponent<engine::RichText>()) {
                tileLabel(*layer, *label);
                // Must follow tileLabel, which centres the text.
                label->alignment = engine::RichText::Alignment::BOTTOM_RIGHT;
            }
        }
    }
}

void grid(engine::GameObject& o) {
    auto* g = o.addComponent<engine::GridLayoutGroup>();
    g->cellSize = look::TILE;
    g->spacing = {look::GAP, look::GAP};
    g->padding = {look::GAP, look::GAP, look::GAP, look::GAP};
    // The fitter lets the grid grow in height with its rows of tiles; one that is already there
    // keeps its own setting.
    if (!o.getComponent<engine::ContentSizeFitter>())
        o.addComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::FitMode::PREFERRED_SIZE;
}

void listRow(engine::GameObject& row) {
    finishLook(row);
    auto* r = row.getComponent<engine::RectTransform>();
    // The height is set twice for two kinds of list: this one serves columns that leave their
    // rows' height alone, as arrangeScrollView makes them, and the layout element below serves
    // columns that control it.
    if (r) r->sizeDelta.y = look::ROW;
    // A backing no one coloured is the engine's white, under the look's light text.
    if (auto* i = row.getComponent<engine::Image>(); i && i->color == engine::Color::white) i->color = look::ROW_BACKING;
    engine::LayoutElement& e = layoutElement(row);
    e.minHeight = e.preferredHeight = look::ROW;
    auto* g = row.addComponent<engine::HorizontalLayoutGroup>();
    g->padding = {look::GAP, look::GAP, look::GAP * 0.5f, look::GAP * 0.5f};
    g->spacing = look::GAP;
    g->childControlWidth = true;
    g->childControlHeight = true;
    // Forced expansion would widen the icons and buttons too; with it off only cells with a
    // flexible width, the labels and nested columns, take the spare room.
    g->childForceExpandWidth = false;
    g->childForceExpandHeight = true;
    g->childAlignment = engine::TextAnchor::MIDDLE_LEFT;
    for (engine::GameObject* child : row.children()) rowCell(*child);
}

namespace {

// The title across the top of a menu or pop-up, on its own backing; the heading is the label
// `existing` when given, else a new one with the title.
engine::GameObject* titleBar(engine::GameObject& root, const std::string& title, engine::GameObject* existing) {
    engine::GameObject* bar = object(root, "TitleBar");
    topStretch(*bar, look::TITLE_BAR);
    backing(*bar, look::TITLE);
    SmartText* heading = existing ? existing->getComponent<SmartText>() : nullptr;
    if (existing) {
        // The screen's own label is moved, not copied, so a pointer the screen holds to it still
        // reaches the visible title.
        existing->setParent(bar, false);
    } else {
        heading = SmartText::build(*bar, "Title", title);
    }
    engine::GameObject& h = existing ? *existing : heading->gameObject();
    // The right inset keeps the text clear of the close button, which covers the bar from GAP to
    // GAP + SMALL_BUTTON off the right edge; a MARGIN remains between the two.
    fill(h, look::MARGIN, 0.f, look::MARGIN + look::SMALL_BUTTON + look::GAP, 0.f);
    if (auto* t = h.getComponent<engine::RichText>()) {
        t->fontSize = look::BIG_FONT;
        t->alignment = engine::RichText::Alignment::LEFT;
        t->color = look::TEXT;
        t->raycastTarget = false;
        t->wordWrapping = false;
        t->overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
    }
    return bar;
}

// The label named Title among a frame's children, which a screen writing its title at run time made.
engine::GameObject* titleLabel(const std::vector<engine::GameObject*>& built) {
    // Both tests are needed: a container that happens to be called Title has no text to show in
    // the bar.
    for (engine::GameObject* child : built)
        if (child->name() == "Title" && child->getComponent<engine::RichText>()) return child;
    return nullptr;
}

// A masked view scrolled up and down filling area, and the column in it that takes the items.
engine::GameObject* scrollColumn(engine::GameObject& area) {
    area.addComponent<engine::RectMask2D>();
    auto* scroll = area.addComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    scroll->movementType = engine::ScrollRect::MovementType::CLAMPED;
    engine::GameObject* items = object(area, "Items");
    // Starts at height 0 and grows through the fitter as items are added, which gives the scroll
    // view its range.
    topStretch(*items, 0.f);
    items->addComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::FitMode::PREFERRED_SIZE;
    scroll->content = items->getComponent<engine::RectTransform>();
    return items;
}

// The close button in the top right corner of `in` (the title bar's height down), last drawn.
void placeClose(engine::GameObject* close, const std::function<void()>& onClose,
                engine::GameObject& in) {
    // onClose serves only a button built here; one that the screen brought keeps the listener it
    // has.
    if (!close && onClose) {
        SmartButton* b = SmartButton::build(in, "Close");
        b->bindEditorListener(onClose);
        // The frame's own finishLook pass ran before this button existed, so it needs one of its
        // own to get its sprite.
        finishLook(b->gameObject());
        close = &b->gameObject();
    }
    if (!close) return;
    if (close->parent() != &in) close->setParent(&in, false);
    // The downward offset centres the button in the bar: a bar of 60 and a button of 40 would give
    // -10, leaving 10 above and 10 below.
    place(*close, anchor::TOP_RIGHT, {-look::GAP, -(look::TITLE_BAR - look::SMALL_BUTTON) * 0.5f},
          {look::SMALL_BUTTON, look::SMALL_BUTTON});
    if (close->childCount() == 0)
        styleText(SmartText::build(*close, "Label", "X"), look::FONT, engine::RichText::Alignment::CENTER);
    arrangeControl(*close);
    close->setSiblingIndex(in.childCount() - 1);
}

}  // namespace

// Makes root a full-screen menu and returns the column holding its items, to which more can be
// added. A close button found among the children is used first, and onClose matters only when
// there is none.
engine::GameObject* menuFrame(engine::GameObject& root, const std::string& title,
                              const std::function<void()>& onClose) {
    finishLook(root);
    // The copy fixes the list before the title bar and content are added to root and before
    // children move away, so the loops below neither meet the frame's own parts nor walk a
    // changing list.
    const std::vector<engine::GameObject*> built = root.children();
    fill(root);
    backing(root, look::SCREEN);
    engine::GameObject* heading = title.empty() ? titleLabel(built) : nullptr;
    titleBar(root, title, heading);

    bool ownScroll = false;
    for (engine::GameObject* child : built)
        ownScroll = ownScroll || child->getComponent<engine::ScrollRect>() ||
                    child->getComponentInChildren<engine::ScrollRect>(true);

    engine::GameObject* area = object(root, "Content");
    fill(*area, 0.f, 0.f, 0.f, look::TITLE_BAR);
    // A menu that has a scroll view somewhere gets a plain area of fixed size, so that its list
    // can fill the spare height and does not scroll inside another scrolling view.
    engine::GameObject* items = ownScroll ? area : scrollColumn(*area);
    column(*items, true, look::MARGIN);

    engine::GameObject* close = nullptr;
    for (engine::GameObject* child : built) {
        // The heading already sits in the title bar; moving it again would pull it into the items.
        if (child == heading) continue;
        // Only the first close button goes to the corner; a further one is arranged like any other
        // item.
        if (!close && isCloseButton(*child)) {
            close = child;
            continue;
        }
        child->setParent(items, false);
        arrange(*child);
    }
    placeClose(close, onClose, root);
    return items;
}

// Works like menuFrame, but root becomes a dimmed full-screen backdrop and the frame goes into a
// centred panel of fixed size. The returned column is the scrolling body, not the button row.
engine::GameObject* popUpFrame(engine::GameObject& root, const std::string& title,
                               const std::function<void()>& onClose) {
    finishLook(root);
    const std::vector<engine::GameObject*> built = root.children();
    fill(root);
    backing(root, look::DIM);

    engine::GameObject* panel = object(root, "Panel");
    place(*panel, anchor::CENTER, {0.f, 0.f}, look::POP_UP);
    backing(*panel, look::SCREEN);
    engine::GameObject* heading = title.empty() ? titleLabel(built) : nullptr;
    titleBar(*panel, title, heading);

    engine::GameObject* close = nullptr;
    std::vector<engine::GameObject*> buttons, body;
    for (engine::GameObject* child : built) {
        if (child == heading) continue;
        if (!close && isCloseButton(*child)) {
            close = child;
        } else if (child->getComponent<SmartButton>()) {
            buttons.push_back(child);
        } else {
            body.push_back(child);
        }
    }

    // The reserved strip matches the row built below, ROW high and raised by MARGIN, so the body
    // ends where the buttons begin. Without buttons the body reaches down to the panel's edge.
    const float buttonsHeight = buttons.empty() ? 0.f : look::ROW + look::MARGIN;
    engine::GameObject* area = object(*panel, "Body");
    fill(*area, 0.f, buttonsHeight, 0.f, look::TITLE_BAR);
    engine::GameObject* items = scrollColumn(*area);
    column(*items, true, look::MARGIN);
    for (engine::GameObject* child : body) {
        child->setParent(items, false);
        arrange(*child);
    }

    if (!buttons.empty()) {
        engine::GameObject* row = object(*panel, "Buttons");
        auto* r = row->getComponent<engine::RectTransform>();
        r->anchorMin = {0.f, 0.f};
        r->anchorMax = {1.f, 0.f};
        r->pivot = {0.5f, 0.f};
        r->anchoredPosition = {0.f, look::MARGIN};
        // The anchors span the panel's width, so the negative width leaves one MARGIN free at each
        // side.
        r->sizeDelta = {-2.f * look::MARGIN, look::ROW};
        auto* g = row->addComponent<engine::HorizontalLayoutGroup>();
        g->spacing = look::GAP;
        g->childControlWidth = g->childControlHeight = true;
        g->childForceExpandWidth = g->childForceExpandHeight = true;
        for (engine::GameObject* b : buttons) {
            b->setParent(row, false);
            if (auto* i = b->getComponent<engine::Image>(); i && i->color == engine::Color::white)
                i->color = look::BUTTON_BACKING;
            arrangeControl(*b);
        }
    }
    // Comes last so that the button is drawn over the bar, the body and the button row.
    placeClose(close, onClose, *panel);
    return items;
}

// Slots stack downwards from below the top bar. If MARGIN were 10, BAR 50, GAP 5 and ROW 40, slot
// 0 would start 65 units down and slot 1 at 110.
void toast(engine::GameObject& o, int slot, engine::Color color) {
    place(o, anchor::TOP, {0.f, -look::MARGIN - look::BAR - look::GAP - slot * (look::ROW + look::GAP)},
          {look::TOAST_WIDTH, look::ROW});
    backing(o, color);
    if (engine::GameObject* m = o.find("Message")) {
        fill(*m, look::MARGIN, 0.f, look::MARGIN, 0.f);
        styleText(m->getComponent<SmartText>(), look::FONT, engine::RichText::Alignment::CENTER);
        if (auto* t = m->getComponent<engine::RichText>()) {
            // A long message wraps within the toast's fixed size, and what still does not fit ends
            // in an ellipsis.
            t->wordWrapping = true;
            t->overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
        }
    }
}

void worldCanvas(engine::GameObject& root, engine::Vector2 size, float unitsPerWorldUnit) {
    auto* r = root.getComponent<engine::RectTransform>();
    if (!r) r = root.addComponent<engine::RectTransform>();
    r->sizeDelta = size;
    auto* c = root.getComponent<engine::Canvas>();
    if (!c) c = root.addComponent<engine::Canvas>();
    c->renderMode = engine::Canvas::RenderMode::WORLD_SPACE;
    // With 100 units per world unit the scale is 0.01, so a canvas 200 units wide spans 2 world
    // units if no parent scales it. Zero or a negative value falls back to 1 and avoids the
    // division.
    const float s = unitsPerWorldUnit > 0.f ? 1.f / unitsPerWorldUnit : 1.f;
    root.transform().localScale = {s, s, s};
    auto* banner = root.getComponent<WorldBanner>();
    if (!banner) banner = root.addComponent<WorldBanner>();
    banner->worldScale = s;
}

// Besides setting the text it clears taggedText, so the label no longer holds tagged text from
// before; writeText leaves taggedText as it is.
void setPlainText(SmartText* label, const std::string& text) {
    if (!label) return;
    label->taggedText.reset();
    if (engine::RichText* l = label->label()) l->text = text;
}

void writeText(SmartText* label, const std::string& text) {
    if (label && label->label()) label->label()->text = text;
}

}  // namespace UiBuild
