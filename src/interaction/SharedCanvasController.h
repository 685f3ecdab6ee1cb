#pragma once

#include <string>

#include "engine/Component.h"

// The in-game HUD's shared canvas. So far only the point display.
class SharedCanvasController : public engine::Component {
public:
    // Sets the point label to my rank_points as a short number (no rounding up).
    void updateRankPointDisplay();

    std::string rankPointLabel;  // the text the HUD's point label shows
};
