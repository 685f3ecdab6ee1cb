#pragma once

#include <cstdint>

#include "map/views/UnitControlDisplay.h"

class SmartButton;
class SmartText;

namespace engine {
class GameObject;
}

// The fight panel of a campaign level: the selected-unit panel of the map with its fight preview, the
// round counter and the send-round button, which posts every kept order as the next round. The
// campaign has no command buttons, hunters, replay mode, pirate portraits, shines or morale hints, so
// those operations do nothing. Main thread.
class CampaignFightUI final : public UnitControlDisplay {
public:
    void unShowEntityButtons() override {}
    void setHunterOrFisherStuff() override {}
    void setButtonsInactiveIfReplaymode() override {}
    void clickOnPirateHead() override {}
    void setButtonShinesInactive() override {}
    void setButtonShines(const UnitCommand& /*command*/) override {}
    void showIfMoralWin(const MilitaryPlayerEntity& /*enemy*/) override {}

    void setRoundButtonActive(bool active);
    // The counter: "round" text + ": " + the round's number + " / " + the level's maxTurnsForStar.
    void setNewRoundInfo(int32_t round, int32_t maxTurnsForStar);
    // The send-round button: every kept order (or none, "[]") as "roundCampaignLevel"; the answer's
    // round is replayed, the button comes back at the end of a running round's replay. During the
    // campaign tutorial only while the button pointer highlights the button.
    void confirmUnitCommands();

    // The panel under parent (the fight panel's object), its selected-unit page under the same parent.
    static CampaignFightUI* build(engine::GameObject& parent);

    SmartButton* sendRoundButton = nullptr;  // set when the scene is built
    SmartText* roundCounterText = nullptr;   // set when the scene is built
};
