/*
 * Points the static S at the registry that woke last.
 */
#include "map/InGameMap.h"

void InGameMap::awake() {
    InGameControllers::awake();
    S = this;
}

void InGameMap::onDestroy() {
    // A newer registry may already hold S; it must keep it.
    if (S == this) S = nullptr;
    InGameControllers::onDestroy();
}
