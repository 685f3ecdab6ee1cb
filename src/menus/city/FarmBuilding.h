#pragma once

#include "menus/city/ProductionScreen.h"

class SmartButton;

// The screen of the city's farm: its food production; the FOODFLAG counts.
class FarmBuilding final : public ProductionScreen {
public:
    FarmBuilding() : ProductionScreen(LocalResource::FOOD, PlayerFlagType::FOODFLAG) {}

    SmartButton* closeButton = nullptr;  // set when the scene is built
};
