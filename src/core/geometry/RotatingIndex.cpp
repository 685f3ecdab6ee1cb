#include "core/geometry/RotatingIndex.h"

int32_t RotatingIndex::getNext() {
    // Compared before adding so that act == INT32_MAX cannot overflow.
    act = act >= max ? 0 : act + 1;
    return act;
}

int32_t RotatingIndex::getPrevious() {
    act = act <= 0 ? max : act - 1;
    return act;
}

void RotatingIndex::setMax(int32_t newMax) {
    max = newMax;
    if (act > max) act = max;
}
