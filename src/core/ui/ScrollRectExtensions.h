#pragma once

namespace engine {
class ScrollRect;
}

// Helpers on the engine's scroll views.
class ScrollRectExtensions {
public:
    ScrollRectExtensions() = delete;

    // Scrolls the view to its top: normalised position (0, 1).
    static void ScrollToTop(engine::ScrollRect& scroll);
};
