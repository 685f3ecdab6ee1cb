#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"

// A removable chip of one player in the match-history chart: a click takes the player out of the
// chart and removes the chip.
class EEScript final : public engine::Component {
public:
    int32_t userID = 0;
    engine::Event<>::Subscription clicked;  // the chip's button, bound when the chip is built

    void onClick();
};
