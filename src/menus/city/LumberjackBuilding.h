#pragma once

#include "menus/city/ProductionScreen.h"

// The screen of the city's lumberjack: its wood production; the BASERESOURCEFLAG counts.
class LumberjackBuilding final : public ProductionScreen {
public:
    LumberjackBuilding() : ProductionScreen(LocalResource::WOOD, PlayerFlagType::BASERESOURCEFLAG) {}
};
