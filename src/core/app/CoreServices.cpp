/*
 * Keeps S on the instance that woke last, until that one is destroyed.
 */
#include "core/app/CoreServices.h"

void CoreServices::awake() {
    S = this;
}

void CoreServices::onDestroy() {
    if (S == this) S = nullptr;
}
