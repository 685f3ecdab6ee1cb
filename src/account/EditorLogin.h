#pragma once

#include "core/net/ResponsibleBehaviour.h"

namespace engine {
class GameObject;
}

// The short developer login used inside the engine's editor. For now the login screen itself, which
// the start loader shows in the editor in place of the device login.
class EditorLogin final : public ResponsibleBehaviour {
public:
    // The login's object "EditorLogin" under parent, inactive until the start loader shows it.
    static EditorLogin* build(engine::GameObject& parent);
};
