#pragma once

#include "menus/city/ProductionScreen.h"

// The screen of the city's blacksmith: its iron production; the STRATEGICRESOURCEFLAG counts. Its
// population bonus leaves my morale out.
class BlacksmithMenu final : public ProductionScreen {
public:
    BlacksmithMenu() : ProductionScreen(GlobalResource::IRON, PlayerFlagType::STRATEGICRESOURCEFLAG) {}

    void redisplay() override;
};
