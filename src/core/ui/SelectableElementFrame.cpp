/*
 * Holds the one selected element of a list and raises onSelectionChange when it changes. Elements
 * call in through selectThis and unselectThis, and get onSelect or onUnselect back. The pointer
 * and its token are set and cleared as a pair.
 */
#include "core/ui/SelectableElementFrame.h"

#include "core/ui/SelectableElement.h"
#include "engine/GameObject.h"

void SelectableElementFrame::selectThis(SelectableElement* element) {
    if (!element) return;
    if (SelectableElement* previous = getSelectedElement()) {
        previous->onUnselect();
        // Cleared before the exclusive lists raise their events, so handlers asking this list
        // meanwhile find nothing selected.
        clearSelection();
    }
    for (auto& other : exclusiveFrames)
        if (other && other.get() != this) other->unselectAll();
    // Stored before onSelect and the event, so both already see the new selection.
    currentlySelected = element;
    selectedAlive = element->lifeToken();
    element->onSelect();
    onSelectionChange.invoke();
}

void SelectableElementFrame::unselectThis(SelectableElement* element) {
    if (!element || currentlySelected != element) return;
    element->onUnselect();
    clearSelection();
    onSelectionChange.invoke();
}

void SelectableElementFrame::unselectAll() {
    // With nothing selected, no event is raised.
    if (SelectableElement* selected = getSelectedElement()) unselectThis(selected);
}

void SelectableElementFrame::clearSelection() {
    currentlySelected = nullptr;
    selectedAlive = {};
}

void SelectableElementFrame::onDisable() {
    if (unselectOnDisable) unselectAll();
}

SelectableElementFrame* SelectableElementFrame::build(engine::GameObject& container, bool unselectOnDisable) {
    auto* frame = container.addComponent<SelectableElementFrame>();
    frame->unselectOnDisable = unselectOnDisable;
    return frame;
}
