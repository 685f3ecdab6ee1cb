#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class GameObject;
class LayoutController;
class RectTransform;

// Runs the layout controllers of every UI tree whose layout inputs changed since it was last laid out.
// The engine calls updateLayouts at the start of each frame (before input reads rectangles) and after
// late update (before drawing); a frame in which nothing changed reads the inputs and allocates
// nothing. Code that reads a rectangle right after changing what it depends on in the same frame calls
// forceRebuildLayoutImmediate.
class LayoutRebuilder {
public:
    LayoutRebuilder() = delete;

    static void updateLayouts();
    // Lays out the UI tree that holds rt now, whether or not anything changed.
    static void forceRebuildLayoutImmediate(RectTransform& rt);
    // Trees laid out since the program started.
    static int64_t rebuildCount();

private:
    friend class LayoutController;
    static void add(LayoutController* c);
    static void remove(LayoutController* c);
    static void rebuild(GameObject& top);
};

}  // namespace engine
