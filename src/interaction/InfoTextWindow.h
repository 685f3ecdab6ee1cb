#pragma once

#include <string>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}
class SmartText;

// One explanation text. Also serves the campaign scene, which has no menu stack: there the window
// shows itself and plays its opening animation.
class InfoTextWindow final : public OverlayMenu {
public:
    // The explanation of a unit type by its member name ("HUNTER": key "HUNTER_explanation").
    void showUnitExplanation(const std::string& unitType);
    void showCityInfo();
    void showPirateBaseInfo();
    void showReplayModeExplanation();
    // The menu in the in-game scene; elsewhere the object shown and its animator's opening trigger.
    void openInCampaignOrMap();

    // A closed window under parent, with an animator for its opening.
    static InfoTextWindow* build(engine::GameObject& parent);

    SmartText* explanation = nullptr;  // set when the scene is built

private:
    void setExplanation(const std::string& key);
};
