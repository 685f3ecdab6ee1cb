#pragma once

#include "menus/city/ProductionScreen.h"

// The screen of the city's stonemason: its stone production; the BASERESOURCEFLAG counts.
class StonemasonBuilding final : public ProductionScreen {
public:
    StonemasonBuilding() : ProductionScreen(LocalResource::STONE, PlayerFlagType::BASERESOURCEFLAG) {}
};
