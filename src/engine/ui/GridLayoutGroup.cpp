/*
 * Reports the grid's size one axis at a time, then places the children. Widths come first, because
 * a flexible grid derives its row count from the width the rectangle already has. The horizontal
 * layout pass only sizes the cells; the vertical one sets both coordinates of every child, since
 * the columns, rows and start offsets are all worked out there.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
int ceilDiv(int a, int b) {
    // Rounds up: 7 children in rows of 3 need (7 + 3 - 1) / 3 = 3 rows.
    return b <= 0 ? a : (a + b - 1) / b;
}
}  // namespace

// A setting that affects placement belongs here, or changing it would leave the signature as it
// was.
void GridLayoutGroup::addSettings(LayoutSignature& sig) const {
    sig.add(static_cast<int>(startCorner)), sig.add(static_cast<int>(startAxis));
    sig.add(cellSize.x), sig.add(cellSize.y), sig.add(spacing.x), sig.add(spacing.y);
    sig.add(static_cast<int>(constraint)), sig.add(constraintCount);
}

void GridLayoutGroup::calculateLayoutInput(int axis) {
    LayoutGroup::calculateLayoutInput(axis);
    const int count = static_cast<int>(rectChildren().size());
    const int fixed = std::max(1, constraintCount);
    if (axis == 0) {
        // A flexible grid can shrink to one column but prefers a near-square: 10 children give
        // ceil(3.16) = 4 columns.
        int minColumns = 1,
            preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
        if (constraint == Constraint::FIXED_COLUMN_COUNT) {
            minColumns = preferredColumns = fixed;
        } else if (constraint == Constraint::FIXED_ROW_COUNT) {
            minColumns = preferredColumns = ceilDiv(count, fixed);
        }
        // Each column counts a cell and a gap, and the last gap is taken off: 3 columns of 100
        // with spacing 10 need 330 - 10 = 320 plus padding.
        setLayoutInputForAxis(
            padding.horizontal() + (cellSize.x + spacing.x) * static_cast<float>(minColumns) - spacing.x,
            padding.horizontal() + (cellSize.x + spacing.x) * static_cast<float>(preferredColumns) -
                spacing.x,
            -1.f, 0);
        return;
    }
    int minRows = 0;
    if (constraint == Constraint::FIXED_COLUMN_COUNT) {
        minRows = ceilDiv(count, fixed);
    } else if (constraint == Constraint::FIXED_ROW_COUNT) {
        minRows = fixed;
    } else {
        const RectTransform* rt = rectTransform();
        const float width = rt ? rt->rect().width : 0.f;
        // One gap is added to the width because the last cell has none after it: (320 + 10) / 110
        // = 3. The 0.001 keeps float rounding from losing a column that fits exactly.
        const int perRow =
            std::max(1, static_cast<int>(std::floor((width - padding.horizontal() + spacing.x + 0.001f) /
                                                    (cellSize.x + spacing.x))));
        minRows = ceilDiv(count, perRow);
    }
    const float space =
        padding.vertical() + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
    setLayoutInputForAxis(space, space, -1.f, 1);
}

void GridLayoutGroup::setLayout(int axis) {
    const auto& kids = rectChildren();
    if (axis == 0) {
        // The cells' size here; their places once the height is known.
        for (RectTransform* child : kids) {
            child->anchorMin = child->anchorMax = {0.f, 1.f};
            child->sizeDelta = cellSize;
        }
        return;
    }
    const RectTransform* rt = rectTransform();
    if (!rt || kids.empty()) return;
    const Rect r = rt->rect();
    const int count = static_cast<int>(kids.size());
    const int fixed = std::max(1, constraintCount);
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FIXED_COLUMN_COUNT) {
        cellCountX = fixed;
        if (count > cellCountX) cellCountY = ceilDiv(count, cellCountX);
    } else if (constraint == Constraint::FIXED_ROW_COUNT) {
        cellCountY = fixed;
        if (count > cellCountY) cellCountX = ceilDiv(count, cellCountY);
    } else {
        const auto fit = [](float space, float cell, float gap) {
            if (cell + gap <= 0.f) return INT_MAX;
            return std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / (cell + gap))));
        };
        cellCountX = fit(r.width - padding.horizontal(), cellSize.x, spacing.x);
        cellCountY = fit(r.height - padding.vertical(), cellSize.y, spacing.y);
    }
    // Relies on the order of the Corner values: odd ones are on the right, and 2 and 3 are the
    // lower ones.
    const int cornerX = static_cast<int>(startCorner) % 2, cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == Axis::HORIZONTAL) {
        cellsPerMainAxis = cellCountX;
        // Counts the cells really used, so 2 children where 5 columns fit make a block 2 wide to
        // align and mirror. The early return on no children keeps the upper bound at 1 or more,
        // which std::clamp needs.
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, ceilDiv(count, cellsPerMainAxis));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, ceilDiv(count, cellsPerMainAxis));
    }
    const float requiredX =
        static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x;
    const float requiredY =
        static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y;
    const float startX = getStartOffset(0, requiredX), startY = getStartOffset(1, requiredY);
    for (int i = 0; i < count; ++i) {
        int x, y;
        if (startAxis == Axis::HORIZONTAL) {
            // With 3 cells per row, child 4 lands in column 1 of row 1.
            x = i % cellsPerMainAxis, y = i / cellsPerMainAxis;
        } else {
            x = i / cellsPerMainAxis, y = i % cellsPerMainAxis;
        }
        // Mirrored within the used block: of 3 columns, column 0 becomes 2.
        if (cornerX == 1) x = actualX - 1 - x;
        if (cornerY == 1) y = actualY - 1 - y;
        RectTransform& child = *kids[static_cast<size_t>(i)];
        setChildAlongAxis(child, 0, startX + (cellSize.x + spacing.x) * static_cast<float>(x), cellSize.x);
        setChildAlongAxis(child, 1, startY + (cellSize.y + spacing.y) * static_cast<float>(y), cellSize.y);
    }
}

}  // namespace engine
