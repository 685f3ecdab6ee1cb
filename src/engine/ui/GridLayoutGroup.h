#pragma once

#include "engine/math/Vector2.h"
#include "engine/ui/LayoutGroup.h"

namespace engine {

// Places its children in cells of one size, filling rows (or columns, by startAxis) from a corner. Its
// number of columns or rows is fixed by the constraint, or (FLEXIBLE) as many as fit its width.
class GridLayoutGroup final : public LayoutGroup {
public:
    enum class Corner { UPPER_LEFT, UPPER_RIGHT, LOWER_LEFT, LOWER_RIGHT };
    enum class Axis { HORIZONTAL, VERTICAL };
    enum class Constraint { FLEXIBLE, FIXED_COLUMN_COUNT, FIXED_ROW_COUNT };

    Corner startCorner = Corner::UPPER_LEFT;
    Axis startAxis = Axis::HORIZONTAL;
    Vector2 cellSize{100.f, 100.f};
    Vector2 spacing{0.f, 0.f};
    Constraint constraint = Constraint::FLEXIBLE;
    int constraintCount = 2;

protected:
    void calculateLayoutInput(int axis) override;
    void setLayout(int axis) override;
    void addSettings(LayoutSignature& sig) const override;
};

}  // namespace engine
