/*
 * Switches a tab's page on and off after the base class has handled the selection.
 */
#include "core/ui/TabSelector.h"

void TabSelector::onSelect() {
    SelectableElement::onSelect();
    if (tabContent) tabContent->setActive(true);
}

void TabSelector::onUnselect() {
    SelectableElement::onUnselect();
    if (tabContent) tabContent->setActive(false);
}
