#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace engine {

// Places its children in a row, left to right.
class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
protected:
    void calculateLayoutInput(int axis) override {
        LayoutGroup::calculateLayoutInput(axis);
        calcAlongAxis(axis, false);
    }
    void setLayout(int axis) override { setChildrenAlongAxis(axis, false); }
};

}  // namespace engine
