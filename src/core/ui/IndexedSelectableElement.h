#pragma once

#include <cstdint>

#include "core/ui/SelectableElement.h"

// A selectable element that carries its number within its list.
class IndexedSelectableElement : public SelectableElement {
public:
    int32_t getIndex() const { return index; }
    void setIndex(int32_t i) { index = i; }

private:
    int32_t index = 0;
};
