/*
 * Stores a switch's new state before telling listeners, and only on a real change.
 */
#include "engine/ui/Toggle.h"

namespace engine {

void Toggle::setIsOn(bool value) {
    if (on == value) return;
    on = value;
    onValueChanged.invoke(on);
}

void Toggle::onPointerClick() {
    if (isInteractable()) setIsOn(!on);
}

}  // namespace engine
