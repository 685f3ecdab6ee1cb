#pragma once

#include <string>
#include <vector>

#include "engine/Rect.h"

namespace engine {

class Engine;
class GameObject;

// Checks the laid-out UI of everything active, as a player's eye and thumb would, for tests of every
// screen: (a) a control (button, toggle, slider, input field, scroll view) that leaves the screen or
// is smaller than a fingertip, (b) two controls that overlap where neither holds the other and no
// opaque image drawn between them hides the lower one, (c) a label whose text does not fit its
// rectangle (cut off, or overflowing), (d) two labels whose drawn text overlaps, unless an opaque
// image between them hides the lower one. Screen canvases are checked whole; a world-space element
// only when it lies fully on the screen (the map moves it in and out of view). What a scroll view's
// mask hides is neither a control nor text on screen.
class LayoutCheck {
public:
    enum class Kind { OFF_SCREEN, TOO_SMALL, OVERLAP, TEXT_OUTSIDE, TEXT_OVERLAP };
    struct Finding {
        Kind kind = Kind::OFF_SCREEN;
        std::string path, otherPath;  // "Canvas/Panel/Button"; the other is empty for single findings
        Rect rect, otherRect;         // screen pixels: the element's, and the other's or the overlap
        std::string describe() const;
    };
    struct Options {
        float minTouchSize = 44.f;  // pixels, each side
    };

    // Makes the screen width x height, lays the UI out, checks it, then puts the screen size and the
    // layout back as they were.
    static std::vector<Finding> run(Engine& eng, int width, int height, const Options& options);
    static std::vector<Finding> run(Engine& eng, int width, int height) {
        return run(eng, width, height, {});
    }
    // Checks the UI as it is laid out now, at the engine's screen size.
    static std::vector<Finding> check(Engine& eng, const Options& options);
    // One finding a line, for a test's failure message.
    static std::string describe(const std::vector<Finding>& findings);
    // Names from the root object down, joined by "/".
    static std::string pathOf(const GameObject& obj);
};

}  // namespace engine
