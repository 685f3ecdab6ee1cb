#include "core/ui/BetterBehaviour.h"

void BetterBehaviour::onEnable() {
    justEnabled = true;
}

void BetterBehaviour::update(float) {
    if (!justEnabled) return;
    justEnabled = false;  // first, so that a hook that throws does not run again every frame
    LateOnEnable();
}
