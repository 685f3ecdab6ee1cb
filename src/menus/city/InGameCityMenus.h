#pragma once

#include "interaction/InGameInteraction.h"

class CityNameChangeMenu;
class CraftingMenu;
class CrownCraftingMenu;
class FlagPackOpeningWindow;
class GoldenPassMenu;
class PremiumMenu;
class ResearchMenu;
class ShopMenu;
class TownHallScript;

// The city menus' part of the in-game registry. S is the live one (null outside the in-game scene).
class InGameCityMenus : public InGameInteraction {
public:
    static inline InGameCityMenus* S = nullptr;

    ShopMenu* shopMenu = nullptr;
    GoldenPassMenu* goldenPassMenu = nullptr;
    TownHallScript* townHallScript = nullptr;
    ResearchMenu* researchMenu = nullptr;
    CraftingMenu* craftingMenu = nullptr;
    PremiumMenu* premiumMenu = nullptr;
    FlagPackOpeningWindow* flagPackOpeningWindow = nullptr;
    CityNameChangeMenu* cityNameChangeMenu = nullptr;
    CrownCraftingMenu* crownCraftingMenu = nullptr;

    void awake() override;
    void onDestroy() override;
};
