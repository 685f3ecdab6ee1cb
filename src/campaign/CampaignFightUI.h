#pragma once

#include "engine/Component.h"

class SmartButton;
class SmartText;

namespace engine {
class GameObject;
}

// The fight panel of a campaign level, in its least form: the round counter and the send-round
// button, which stays disabled until a running round's replay has ended. Orders and sending them
// come with the fight screen.
class CampaignFightUI final : public engine::Component {
public:
    void setRoundButtonActive(bool active);
    // The counter: "round" text + ": " + the round's number + " / " + the level's maxTurnsForStar.
    void setNewRoundInfo(int32_t round, int32_t maxTurnsForStar);

    static CampaignFightUI* build(engine::GameObject& parent);

    SmartButton* sendRoundButton = nullptr;  // set when the scene is built
    SmartText* roundCounterText = nullptr;   // set when the scene is built
};
