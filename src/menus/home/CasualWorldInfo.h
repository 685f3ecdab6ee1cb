#pragma once

#include "core/ui/OverlayMenu.h"

class SmartText;
namespace engine {
class GameObject;
}

// The rules of a casual world: the beginner protection, whom one may attack by the power difference,
// and how the world ends. Opened from the home menu and from the warning that a casual world will not
// attack. One per in-game scene (IG::casualWorldInfoMenu). Main thread.
class CasualWorldInfo final : public OverlayMenu {
public:
    // ---- set when the scene is built
    SmartText* beginnerExplanationText = nullptr;
    SmartText* lessThanPowerDiffText = nullptr;
    SmartText* moreThanPowerDiffText = nullptr;
    SmartText* casualWorldDuration = nullptr;

    // The texts from the loaded world and its rules, each time the menu shows.
    void onEnable() override;

    // The menu (closed) under parent.
    static CasualWorldInfo* build(engine::GameObject& parent);
};
