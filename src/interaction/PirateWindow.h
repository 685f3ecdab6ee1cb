#pragma once

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}
class SmartText;

// My relation to the pirates (InGameInteraction::S->pirateMenu): happy, neutral or angry, and a marker on the
// relation scale. Filled once, at its first start; the in-game scene is reloaded every round.
class PirateWindow final : public OverlayMenu {
public:
    // Half the length of the relation scale: relation 0 sits at -SCALE_HALF, 100 at +SCALE_HALF.
    static constexpr float SCALE_HALF = 140.0f;

    void start() override;

    // A closed window under menus.
    static PirateWindow* build(engine::GameObject& menus);

    // ---- set when the scene is built; the three status labels lend their colours
    SmartText* pirateStatus = nullptr;
    SmartText* statusHappyLA = nullptr;
    SmartText* statusNeutralLA = nullptr;
    SmartText* statusAngryLA = nullptr;
    engine::GameObject* relationMarker = nullptr;
};
