#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Component.h"

namespace engine {

class RectTransform;

// A running hash of the values a layout reads, to tell cheaply whether anything changed since the last
// layout: a word at a time, texts by the standard library's hash.
class LayoutSignature {
public:
    void add(float v);
    void add(int v);
    void add(bool v) { add(v ? 1 : 0); }
    void add(std::string_view text);
    uint64_t value() const { return hash; }

private:
    void mix(uint64_t word);
    uint64_t hash = 14695981039346656037ull;
};

// Base of the components that place or size rectangles: layout groups, fitters, the canvas scaler and
// the safe area. LayoutRebuilder runs them, once per change of what they read, never per read of a
// rectangle: each says which values it reads (addInputs), and its UI tree is laid out again when one
// of them moved. A layout runs the horizontal axis, then the vertical one (a text's height depends on
// its width); on each axis the inputs are computed children first, then the rectangles are set
// parents first.
class LayoutController : public Component {
public:
    void onEnable() override;
    void onDisable() override;

    RectTransform* rectTransform() const;

protected:
    friend class LayoutRebuilder;

    // Where it runs among the controllers of one object: the screen's (scaler, safe area), then the
    // object's own size (fitters), then its children (groups).
    enum class Stage { SCREEN, SELF, CHILDREN };
    virtual Stage stage() const = 0;
    // Children first: what it would like to be on an axis (0 horizontal, 1 vertical).
    virtual void calculateLayoutInput(int /*axis*/) {}
    // Parents first: sets rectangles on the axis.
    virtual void setLayout(int axis) = 0;
    // Every value the layout reads that code outside the layout may change.
    virtual void addInputs(LayoutSignature& sig) const = 0;

private:
    uint64_t lastInputs = 0;  // after its last layout; 0 when never laid out
};

}  // namespace engine
