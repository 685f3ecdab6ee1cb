#pragma once

#include <string>

#include "engine/Component.h"

class SmartText;
namespace engine {
class Animator;
}

// The banner that announces a world event; its own animation shows and hides it. One per in-game
// scene (IG::eventMessage). Main thread.
class EventMessage final : public engine::Component {
public:
    static constexpr const char* SpawnEventMessage = "SpawnEventMessage";

    SmartText* textShown = nullptr;
    engine::Animator* animator = nullptr;

    void showEvent(const std::string& text);

    static EventMessage* build(engine::GameObject& parent);
};
