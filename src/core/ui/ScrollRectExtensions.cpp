/*
 * Jumps a scroll view to its top through its normalized position.
 */
#include "core/ui/ScrollRectExtensions.h"

#include "engine/ui/ScrollRect.h"

void ScrollRectExtensions::ScrollToTop(engine::ScrollRect& scroll) {
    scroll.setNormalizedPosition({0.f, 1.f});
}
