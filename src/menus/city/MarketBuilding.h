#pragma once

#include "menus/city/ProductionScreen.h"

// The screen of the city's market: its gold production; the GOLDFLAG counts.
class MarketBuilding final : public ProductionScreen {
public:
    MarketBuilding() : ProductionScreen(GlobalResource::GOLD, PlayerFlagType::GOLDFLAG) {}
};
