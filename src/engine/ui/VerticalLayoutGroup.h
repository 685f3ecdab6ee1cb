#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace engine {

// Places its children in a column, top to bottom.
class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
protected:
    void calculateLayoutInput(int axis) override {
        LayoutGroup::calculateLayoutInput(axis);
        calcAlongAxis(axis, true);
    }
    void setLayout(int axis) override { setChildrenAlongAxis(axis, true); }
};

}  // namespace engine
