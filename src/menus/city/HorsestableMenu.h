#pragma once

#include "menus/city/ProductionScreen.h"

// The screen of the city's horsestable: its horse production; the STRATEGICRESOURCEFLAG counts.
class HorsestableMenu final : public ProductionScreen {
public:
    HorsestableMenu() : ProductionScreen(GlobalResource::HORSE, PlayerFlagType::STRATEGICRESOURCEFLAG) {}
};
