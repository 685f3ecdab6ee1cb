#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

// Places its children one after another along one axis, spacing apart. On the other axis each child
// takes the inner height (or width) it may have. With control of the child size on an axis it sets
// the children's size from their min, preferred and flexible sizes (between min and preferred when
// space is short, preferred plus a share of the surplus by flexibility); without it, the children keep
// their size. Expanding makes every child flexible (at least 1), so that they share the surplus.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.f;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;

protected:
    void addSettings(LayoutSignature& sig) const override;
    void calcAlongAxis(int axis, bool isVertical);
    void setChildrenAlongAxis(int axis, bool isVertical);

private:
    void getChildSizes(size_t child, int axis, bool controlSize, bool forceExpand, float& min,
                       float& preferred, float& flexible) const;
};

}  // namespace engine
