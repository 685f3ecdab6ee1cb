#pragma once

#include <vector>

#include "engine/ui/LayoutController.h"
#include "engine/ui/LayoutUtility.h"

namespace engine {

// Space kept free inside a rectangle's edges, in its local units.
struct RectOffset {
    float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

// Where content sits in the space it is given.
enum class TextAnchor {
    UPPER_LEFT,
    UPPER_CENTER,
    UPPER_RIGHT,
    MIDDLE_LEFT,
    MIDDLE_CENTER,
    MIDDLE_RIGHT,
    LOWER_LEFT,
    LOWER_CENTER,
    LOWER_RIGHT
};

// Base of the components that place the children of their object: the active children with a
// RectTransform that do not ignore layout, in sibling order. It places a child by anchoring it at the
// top left of this rectangle and setting its position and size; its own sizes (min, preferred,
// flexible, the children's and the padding) are what the group above it reads.
class LayoutGroup : public LayoutController {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UPPER_LEFT;

    float minSize(int axis) const { return totalMin[axis]; }
    float preferredSize(int axis) const { return totalPreferred[axis]; }
    float flexibleSize(int axis) const { return totalFlexible[axis]; }

protected:
    Stage stage() const override { return Stage::CHILDREN; }
    void calculateLayoutInput(int axis) override;
    void addInputs(LayoutSignature& sig) const override;
    // The group's own settings, for the signature.
    virtual void addSettings(LayoutSignature& sig) const = 0;

    const std::vector<RectTransform*>& rectChildren() const { return children; }
    // What gives the sizes of rectChildren()[i].
    const LayoutUtility::Sources& childSources(size_t i) const { return sources[i]; }
    void setLayoutInputForAxis(float min, float preferred, float flexible, int axis);
    // Start of content of the given size on an axis, after padding and alignment.
    float getStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float alignmentOnAxis(int axis) const;
    // Position from the top left edge of this rectangle (down on the vertical axis), and size.
    static void setChildAlongAxis(RectTransform& child, int axis, float pos, float size);
    static void setChildAlongAxis(RectTransform& child, int axis, float pos);

private:
    std::vector<RectTransform*> children;  // refreshed at the start of each layout
    std::vector<LayoutUtility::Sources> sources;
    float totalMin[2] = {0, 0}, totalPreferred[2] = {0, 0}, totalFlexible[2] = {0, 0};
};

}  // namespace engine
