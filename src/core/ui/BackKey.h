#pragma once

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// The phone's back key (Escape on the desktop): closes what lies on top through the button a player
// would tap to close it. The yes/no pop-up declines; otherwise, in the top open menu, the close button
// of its open pop-up (the last shown one in the menu's tree), else the menu's own close button, is
// clicked; a menu without a close button closes itself. With nothing open (the bare map or city) it
// does nothing. On an object of the in-game scene; main thread.
class BackKey final : public engine::Component {
public:
    // The name the engine's input knows the back key by.
    static constexpr const char* KEY = "escape";

    void update(float dt) override;

    // One press of the back key; whether it closed something.
    static bool press();
    // The close button that a press would click under root: the last active, clickable one in
    // depth-first order, or null.
    static engine::GameObject* closeButtonIn(engine::GameObject& root);
};
