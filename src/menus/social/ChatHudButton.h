#pragma once

#include "engine/Component.h"

class ChatMenu;
class SmartButton;
namespace engine {
class GameObject;
}

// The HUD's chat button: opens the chat menu; its dot is the menu's global unread mark.
class ChatHudButton final : public engine::Component {
public:
    SmartButton* button = nullptr;
    engine::GameObject* indicator = nullptr;

    // The button with its hidden dot under the HUD canvas, wired to the menu.
    static ChatHudButton* build(engine::GameObject& hudCanvas, ChatMenu& menu);
};
