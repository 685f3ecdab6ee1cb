#pragma once

#include "map/views/InnerCityMenu.h"

// The screen of the city's wall: it shows only what its builder put into it, so it fills nothing.
class FakeWallMenu final : public InnerCityMenu {
public:
    void redisplay() override {}
};
