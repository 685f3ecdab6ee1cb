/*
 * Publishes the live registry; a destroyed one does not clear its successor.
 */
#include "world/actions/InGameControllers.h"

void InGameControllers::awake() {
    current = this;
}

void InGameControllers::onDestroy() {
    if (current == this) current = nullptr;
}
