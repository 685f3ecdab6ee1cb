#pragma once

#include <string>

#include "core/ui/SelectionList.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"

// One element of a single-selection list (world rows, chat cards, inventory items, campaign levels):
// a click selects it through the nearest SelectableElementFrame above it.
class SelectableElement : public engine::Component {
public:
    engine::Handle<engine::GameObject> selectIndicator;  // shown while selected; set when the scene is built

    // Bound to the element's button: selects this element in its list.
    virtual void onClick();
    virtual void onSelect();
    virtual void onUnselect();

    SelectionList* getFrame() const { return frameAlive.alive() ? frame : nullptr; }

    // An element of kind T under parent (inside its list's container): a button whose click is
    // onClick, and its select indicator (hidden) as first child.
    template <class T = SelectableElement>
    static T* build(engine::GameObject& parent, std::string name) {
        T* element = newElementObject(parent, std::move(name))->template addComponent<T>();
        element->addButton();
        return element;
    }

    // Finds the frame; an element without one is built wrongly and fails here.
    void awake() override;
    // A destroyed element leaves the selection.
    void onDestroy() override;

private:
    static engine::GameObject* newElementObject(engine::GameObject& parent, std::string name);
    void addButton();

    SelectionList* frame = nullptr;
    engine::LifeToken frameAlive;  // of the frame
    engine::Event<>::Subscription buttonClick;  // the button's binding to onClick
};
