#pragma once

#include <cstdint>

#include "core/ui/OverlayMenu.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
class Slider;
}  // namespace engine

// The pop-up that celebrates a finished research level: name, the first sentence of its description,
// icon, the levels finished and the new level's badge. The event bar sets researchID and opens it.
// One per in-game scene. Main thread.
class ResearchFinishedPopUp final : public OverlayMenu {
public:
    int32_t researchID = 0;

    // ---- set when the scene is built
    SmartText* techNameText = nullptr;
    SmartText* techDescText = nullptr;
    SmartText* techProgressText = nullptr;
    SmartText* newLevelText = nullptr;
    engine::Image* techIcon = nullptr;
    engine::Slider* progressSliderNew = nullptr;

    // Fills itself from researchID each time it opens.
    void onEnable() override;

    // The pop-up (closed) under parent.
    static ResearchFinishedPopUp* build(engine::GameObject& parent);
};
