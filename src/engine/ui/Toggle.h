#pragma once

#include "engine/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

// An on/off switch; a click flips it.
class Toggle final : public Selectable {
public:
    Event<bool> onValueChanged;

    bool isOn() const { return on; }
    // Raises onValueChanged when the value changes.
    void setIsOn(bool value);
    void setIsOnWithoutNotify(bool value) { on = value; }

    void onPointerClick() override;

private:
    bool on = false;
};

}  // namespace engine
