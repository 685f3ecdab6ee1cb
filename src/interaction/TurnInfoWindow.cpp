/*
 * Adds the tutorial check to the base menu's own opening rule.
 */
#include "interaction/TurnInfoWindow.h"

bool TurnInfoWindow::isAllowedToOpen() {
    // Calling an empty std::function would throw, so it is tested first.
    return OverlayMenu::isAllowedToOpen() && !(inAnyTutorial && inAnyTutorial());
}
