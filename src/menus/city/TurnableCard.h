#pragma once

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// Base of the shop's cards that turn over to show their back: the animator on the card's object
// plays the turn and front and back swap.
class TurnableCard : public engine::Component {
public:
    static constexpr const char* TURN_TRIGGER = "TurnTrigger";

    engine::GameObject* front = nullptr;  // set when the scene is built
    engine::GameObject* back = nullptr;

    // Fires the turn, toggles the front and shows the back exactly when the front is hidden.
    void turnCard();

    ~TurnableCard() override = 0;
};
