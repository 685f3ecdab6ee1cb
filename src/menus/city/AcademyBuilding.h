#pragma once

#include "menus/city/ProductionScreen.h"

// The screen of the city's academy: its science production; the SCIENCEFLAG counts.
class AcademyBuilding final : public ProductionScreen {
public:
    AcademyBuilding() : ProductionScreen(GlobalResource::SCIENCE, PlayerFlagType::SCIENCEFLAG) {}
};
