#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/RichText.h"

class SmartButton;
class SmartText;
namespace engine {
class Engine;
class GameObject;
class Image;
}  // namespace engine

// The small builders the screens use when they put their objects together in code, and the two ways
// they write a text on a label.
namespace UiBuild {

// Whether e holds a template of that name. When it does not, that is reported for user (the screen
// that wanted a copy), and the caller leaves out what it would have made from it.
bool hasTemplate(engine::Engine& e, const std::string& name, const std::string& user);

// A child of parent with a rectangle; inactive when active is false.
engine::GameObject* object(engine::GameObject& parent, const std::string& name, bool active = true);
// A child of parent with a rectangle and an image.
engine::Image* image(engine::GameObject& parent, const std::string& name);

// The one look of the screens laid out in code: sizes in canvas units (pixels at 1280 x 720).
namespace look {
constexpr float MARGIN = 12.f;        // from a screen edge
constexpr float GAP = 8.f;            // between neighbours
constexpr float BUTTON = 56.f;        // a HUD button; at least the 44 px a finger needs
constexpr float SMALL_BUTTON = 44.f;  // the least a finger can hit
constexpr float BAR = 48.f;           // height of a bar of the HUD
constexpr float FONT = 20.f;
constexpr float SMALL_FONT = 15.f;
constexpr float BIG_FONT = 26.f;
const engine::Color PANEL{0.08f, 0.1f, 0.14f, 0.78f};  // the backing of bars and panels
const engine::Color TEXT{0.96f, 0.95f, 0.9f, 1.f};
const engine::Color DIM_TEXT{0.62f, 0.64f, 0.68f, 1.f};  // a placeholder, a hint
const engine::Color FIELD{0.04f, 0.05f, 0.07f, 1.f};     // the backing of an input field
constexpr float TITLE_BAR = 64.f;    // height of a menu's title bar
constexpr float ROW = 56.f;          // height of a button in a menu's content
const engine::Color SCREEN{0.1f, 0.12f, 0.16f, 1.f};     // the opaque backing of a full-screen menu
const engine::Color TITLE{0.16f, 0.2f, 0.28f, 1.f};      // the menu's title bar
const engine::Color ROW_BACKING{0.2f, 0.23f, 0.3f, 1.f};  // a list's row
constexpr engine::Vector2 TILE{168.f, 120.f};              // a grid's tile
constexpr engine::Vector2 POP_UP{640.f, 440.f};            // a pop-up's panel
constexpr float TOAST_WIDTH = 640.f;
const engine::Color DIM{0.f, 0.f, 0.f, 0.6f};                 // the backdrop of a pop-up over the screen
const engine::Color CLEAR{0.f, 0.f, 0.f, 0.f};                // a backdrop over one that dims already
const engine::Color BUTTON_BACKING{0.28f, 0.42f, 0.62f, 1.f};  // a pop-up's answer buttons
const engine::Color ERROR{0.72f, 0.16f, 0.14f, 1.f};  // the toasts, by kind: opaque over what they cover
const engine::Color WARNING{0.82f, 0.55f, 0.12f, 1.f};
const engine::Color SUCCESS{0.2f, 0.6f, 0.3f, 1.f};
const engine::Color PROGRESS{0.36f, 0.66f, 0.94f, 1.f};  // the fill of a progress bar
const engine::Color LINE{0.78f, 0.7f, 0.42f, 1.f};  // a line joining two tiles (a tree's connectors)
constexpr float LINE_WIDTH = 4.f;
}  // namespace look

// Corners and edge middles of the parent, as anchors: the object's pivot sits on the same point of
// itself, so an offset moves it inwards from that corner or edge.
namespace anchor {
constexpr engine::Vector2 TOP_LEFT{0.f, 1.f}, TOP{0.5f, 1.f}, TOP_RIGHT{1.f, 1.f}, LEFT{0.f, 0.5f},
    CENTER{0.5f, 0.5f}, RIGHT{1.f, 0.5f}, BOTTOM_LEFT{0.f, 0.f}, BOTTOM{0.5f, 0.f}, BOTTOM_RIGHT{1.f, 0.f};
}  // namespace anchor

// Places the object at a point of its parent's rectangle (anchors and pivot at that point), offset by
// `offset` and of the given size. Does nothing without a rectangle.
void place(engine::GameObject& o, engine::Vector2 at, engine::Vector2 offset, engine::Vector2 size);
// Stretches the object over its parent's rectangle, inset by the given margins.
void fill(engine::GameObject& o, float left = 0.f, float bottom = 0.f, float right = 0.f, float top = 0.f);
// A label's font size, alignment and colour (look::TEXT unless given).
void styleText(SmartText* label, float fontSize, engine::RichText::Alignment alignment,
               engine::Color color = look::TEXT);
// A button's stand-in sprite; the name gives each kind of button its own look.
void styleButton(SmartButton* button, const std::string& sprite);
// A flat backing colour on the object's image (added when it has none), drawn under its children.
void backing(engine::GameObject& o, engine::Color color = look::PANEL);

// One row of a screen's layout table: the object at path (below the table's root), where it goes; the
// anchor FILL stretches it over its parent, inset by offset on every side.
struct Placement {
    const char* path;
    engine::Vector2 at;
    engine::Vector2 offset;
    engine::Vector2 size;
};
constexpr engine::Vector2 FILL{-1.f, -1.f};
// Places every object of the table; a path that finds nothing is reported, so that a renamed object
// does not silently keep the default rectangle.
void placeAll(engine::GameObject& root, std::initializer_list<Placement> table);
// The look's finishing pass over a built tree: labels still at the engine's default size take
// look::FONT and let taps through; buttons without a sprite get a stand-in sprite named after them.
void finishLook(engine::GameObject& root);

// The standard frame of a full-screen menu, put around what its build made under root: root fills the
// screen on an opaque backing; a title bar across the top holds the title (a language tag or a plain
// text) and, in its right corner, root's close button (the child named Close or CloseButton); every
// other child goes, in order, into the content area below the bar. The content is a masked scroll
// view of one column, unless the menu holds a scroll view of its own: then the column fills the area
// and that list takes the height left. In the column a label takes the height of its wrapped text, a
// control a finger's row, a group of controls one row of equal cells (tabs, link buttons), any other
// group a column of its own. A menu built without a close button gets one that calls onClose. An
// empty title takes root's child label named Title as the heading (a screen that writes its title at
// run time).
// Returns the column.
engine::GameObject* menuFrame(engine::GameObject& root, const std::string& title,
                              const std::function<void()>& onClose = nullptr);

// The standard frame of a pop-up, put around what its build made under root: root covers the screen
// with a dimmed backdrop that takes the taps meant for what lies under it; a panel of look::POP_UP in
// its centre holds a title bar (the title, and root's close button in its right corner), the body
// (every other child but the buttons, in a masked scrolling column arranged as in menuFrame) and, at
// its bottom, root's buttons in one row of equal cells. The title, and a pop-up built without a
// close button, as in menuFrame. Returns the body's column.
engine::GameObject* popUpFrame(engine::GameObject& root, const std::string& title,
                               const std::function<void()>& onClose = nullptr);
// The standard look of a toast, a band at the top of the screen: o, the `slot`th band from the top,
// on a backing of the given colour, its label (the child named Message) filling it, centred.
void toast(engine::GameObject& o, int slot, engine::Color color);

// The standard look of a list's row, put over what the row's build made: one line a finger's row
// high, its children side by side: a label takes an equal share of the width on one line, ended with
// "…" when too long; an image or a control a square; a group of labels a column in its share.
void listRow(engine::GameObject& row);
// The standard look of a grid's tile (an inventory item, a reward), put over what its build made: the
// tile's one element fills it; in it pictures share the height left by its one-line small labels and
// its buttons, pictures made of layers stack them, and a holder the tile fills at run time places
// what it gets side by side.
void tile(engine::GameObject& tile);
// Lays the children of o out as a grid of tiles of look::TILE, as many to a line as its width holds;
// o takes the height of its lines (in a scroll view, the list's content).
void grid(engine::GameObject& o);

// Makes root the top of a UI tree drawn in the world (a banner over a city): a world-space canvas of
// `size` canvas units, unitsPerWorldUnit of them to one world unit, facing the main camera.
void worldCanvas(engine::GameObject& root, engine::Vector2 size, float unitsPerWorldUnit);

// A plain text on the label: its language tag goes first, so a language change leaves the text as
// it is. Does nothing without a label.
void setPlainText(SmartText* label, const std::string& text);
// Writes the text on the label's rich text and leaves a language tag where it is (the next language
// change translates the tag again). Does nothing without a label or rich text.
void writeText(SmartText* label, const std::string& text);

}  // namespace UiBuild
