#pragma once

#include "core/net/ResponsibleBehaviour.h"

// Base of the menus: adds LateOnEnable, a hook that runs in the first frame after the component was
// enabled, when every other component of the newly shown screen has had its own enable call.
// Subclasses that override onEnable or update call the base version so that the hook keeps working.
class BetterBehaviour : public ResponsibleBehaviour {
public:
    void onEnable() override;
    void update(float dt) override;

protected:
    virtual void LateOnEnable() {}

    bool justEnabled = false;  // set when enabled, cleared after LateOnEnable ran
};
