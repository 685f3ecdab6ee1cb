#pragma once

#include "core/geometry/Int2D.h"
#include "engine/Component.h"

namespace engine {
class Animator;
}

// The placement panel of a level with spawn places, in its least form: the fight manager opens it
// with "show" at the end of the level's first replay, the view resets it. Choosing, placing and
// sending the army come with the placement screen.
class CampaignUnitPlaceUI final : public engine::Component {
public:
    // Drops every placed unit, marker and row.
    void reset() {}
    // A tap on a hex while the panel is active.
    void placeUnit(Int2D /*hex*/) {}

    engine::Animator* animator = nullptr;  // set when the scene is built
};
