#pragma once

#include "engine/Component.h"

namespace engine {

// Base of the UI controls that take pointer clicks and selection from the EventSystem.
class Selectable : public Component {
public:
    bool interactable = true;

    // Interactable, enabled on an active object, and no canvas group above forbids interaction.
    bool isInteractable() const;

    // From the EventSystem. A click reaches only an interactable control; selection reaches any.
    virtual void onPointerClick() {}
    virtual void onSelect() {}
    virtual void onDeselect() {}
};

}  // namespace engine
