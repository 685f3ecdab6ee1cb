#pragma once

#include "core/net/ResponsibleBehaviour.h"

namespace engine {
class GameObject;
}

// The login on a device: renews a stored login token or signs the player in or up, then leads on
// to the right scene. For now the login screen itself, which the start loader shows once the main
// server's configuration is read and the app's version passed the gate.
class MobileLogin final : public ResponsibleBehaviour {
public:
    // The login's object "MobileLogin" under parent, inactive until the start loader shows it.
    static MobileLogin* build(engine::GameObject& parent);
};
