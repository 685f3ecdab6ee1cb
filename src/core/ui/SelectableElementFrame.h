#pragma once

#include <vector>

#include "core/ui/SelectionList.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"
#include "engine/LifeToken.h"

class SelectableElement;

// Single selection in a list: sits on the list's container; its elements select themselves through
// it. Lists made exclusive of each other clear each other's selection.
class SelectableElementFrame : public engine::Component, public SelectionList {
public:
    // ---- set when the scene is built
    bool unselectOnDisable = false;  // clear the selection when the container is disabled
    std::vector<engine::Handle<SelectableElementFrame>> exclusiveFrames;  // cleared when this one selects
    engine::Event<> onSelectionChange;                                    // after each change of selection

    // The previous selection gets onUnselect (without an event of its own), every exclusive list is
    // cleared (each raising its own event), then the element is selected and the event raised.
    // Selecting the selected element again unselects, selects and raises again.
    void selectThis(SelectableElement* element) override;
    // Only for the selected element: it is unselected and the event raised.
    void unselectThis(SelectableElement* element) override;
    void unselectAll();

    SelectableElement* getSelectedElement() const {
        return selectedAlive.alive() ? currentlySelected : nullptr;
    }
    // The selection as a T; null when nothing is selected or it is not a T.
    template <class T>
    T* getSelected() const {
        return dynamic_cast<T*>(getSelectedElement());
    }

    void onDisable() override;

    static SelectableElementFrame* build(engine::GameObject& container, bool unselectOnDisable = false);

private:
    void clearSelection();

    // Kept by address as well as by token: an element being destroyed still finds itself here.
    SelectableElement* currentlySelected = nullptr;
    engine::LifeToken selectedAlive;
};
