/*
 * The instance that woke last holds S; an older one's destruction leaves it alone.
 */
#include "account/AS.h"

void AS::awake() {
    S = this;
}

void AS::onDestroy() {
    if (S == this) S = nullptr;
}
