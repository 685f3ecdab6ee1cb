#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"

class SelectableElementFrame;

// One element of a single-selection list (world rows, chat cards, inventory items, campaign levels):
// a click selects it through the nearest SelectableElementFrame above it.
class SelectableElement : public engine::Component {
public:
    engine::Handle<engine::GameObject> selectIndicator;  // shown while selected; set when the scene is built

    // Bound to the element's button: selects this element in its list.
    virtual void onClick();
    virtual void onSelect();
    virtual void onUnselect();

    SelectableElementFrame* getFrame() const { return frame.get(); }

    // Finds the frame; an element without one is built wrongly and fails here.
    void awake() override;
    // A destroyed element leaves the selection.
    void onDestroy() override;

private:
    engine::Handle<SelectableElementFrame> frame;
};
