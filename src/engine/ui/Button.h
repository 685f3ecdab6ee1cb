#pragma once

#include "engine/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

// A push button: listeners subscribe to onClick and keep their subscription.
class Button final : public Selectable {
public:
    Event<> onClick;

    // Raises onClick when the button is interactable; whether it did.
    bool click();

    void onPointerClick() override { click(); }
};

}  // namespace engine
